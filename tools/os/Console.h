// The few things the reader needs to know about its terminal and signals.
#ifndef MOXTRACE_TOOLS_OS_CONSOLE_H_
#define MOXTRACE_TOOLS_OS_CONSOLE_H_

#include <csignal>
#include <cstdio>

namespace moxtrace::tools {

bool IsTerminal(std::FILE* stream);

// From now on SIGINT sets the returned flag instead of ending the process,
// so that a follow loop can finish its output and exit on its own.
const volatile std::sig_atomic_t* CatchInterrupt();

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_OS_CONSOLE_H_
