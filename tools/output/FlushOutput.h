// The end of a command's output.
#ifndef MOXTRACE_TOOLS_OUTPUT_FLUSHOUTPUT_H_
#define MOXTRACE_TOOLS_OUTPUT_FLUSHOUTPUT_H_

#include <cstdio>

namespace moxtrace::tools {

// Flushes `out` and checks that every write to it went through; if not,
// says so on `err` ("moxlog: cannot write the output: REASON") and returns
// false, for the command to fail.
bool FlushOutput(std::FILE* out, std::FILE* err);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_OUTPUT_FLUSHOUTPUT_H_
