// The few things the reader needs to know about its terminal and the
// interrupt key. Used by moxlog only.
#ifndef MOXTRACE_PLATFORM_TERMINAL_H_
#define MOXTRACE_PLATFORM_TERMINAL_H_

#include <csignal>
#include <cstdio>

namespace moxtrace::platform {

bool IsTerminal(std::FILE* stream);

// From now on SIGINT sets the returned flag instead of ending the process,
// so that a follow loop can finish its output and exit on its own.
const volatile std::sig_atomic_t* CatchInterrupt();

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_TERMINAL_H_
