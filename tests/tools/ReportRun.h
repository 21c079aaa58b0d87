// Runs `moxlog report`'s command in the test's process, its standard output
// and standard error caught in temporary files.
#ifndef MOXTRACE_TESTS_TOOLS_REPORTRUN_H_
#define MOXTRACE_TESTS_TOOLS_REPORTRUN_H_

#include <cstdio>
#include <string>

#include "tools/report/ReportCommand.h"

namespace moxtrace::testing {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

// Everything written to `file` since it was opened; closes it.
inline std::string Drain(std::FILE* file) {
  std::string text;
  std::rewind(file);
  char buffer[4096];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, file)) > 0) {
    text.append(buffer, n);
  }
  (void)std::fclose(file);
  return text;
}

inline Outcome RunReportCaught(const tools::ReportOptions& options) {
  std::FILE* out = std::tmpfile();
  std::FILE* err = std::tmpfile();
  Outcome outcome;
  outcome.status = tools::RunReport(options, out, err);
  outcome.out = Drain(out);
  outcome.err = Drain(err);
  return outcome;
}

}  // namespace moxtrace::testing

#endif  // MOXTRACE_TESTS_TOOLS_REPORTRUN_H_
