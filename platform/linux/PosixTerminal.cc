// The terminal by isatty, the interrupt key by SIGINT.
#include <unistd.h>

#include "platform/Terminal.h"

namespace moxtrace::platform {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;  // set by the SIGINT handler only

extern "C" void OnInterrupt(int /*signal*/) { g_interrupted = 1; }

}  // namespace

bool IsTerminal(std::FILE* stream) { return ::isatty(::fileno(stream)) != 0; }

const volatile std::sig_atomic_t* CatchInterrupt() {
  (void)std::signal(SIGINT, OnInterrupt);
  return &g_interrupted;
}

}  // namespace moxtrace::platform
