// The terminal by the C runtime's _isatty, the interrupt key (Ctrl+C) by
// its SIGINT.
#include <io.h>

#include "platform/Terminal.h"

namespace moxtrace::platform {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;  // set by the SIGINT handler only

extern "C" void OnInterrupt(int /*signal*/) { g_interrupted = 1; }

}  // namespace

bool IsTerminal(std::FILE* stream) { return ::_isatty(::_fileno(stream)) != 0; }

const volatile std::sig_atomic_t* CatchInterrupt() {
  (void)std::signal(SIGINT, OnInterrupt);
  return &g_interrupted;
}

}  // namespace moxtrace::platform
