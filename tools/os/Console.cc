// Terminal and signal handling, the only place in the reader that knows the
// operating system.
#include "tools/os/Console.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace moxtrace::tools {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;  // set by the SIGINT handler only

extern "C" void OnInterrupt(int /*signal*/) { g_interrupted = 1; }

}  // namespace

bool IsTerminal(std::FILE* stream) {
#if defined(_WIN32)
  return _isatty(_fileno(stream)) != 0;
#else
  return ::isatty(::fileno(stream)) != 0;
#endif
}

void SetBinaryMode([[maybe_unused]] std::FILE* stream) {
#if defined(_WIN32)
  _setmode(_fileno(stream), _O_BINARY);
#endif
}

const volatile std::sig_atomic_t* CatchInterrupt() {
  (void)std::signal(SIGINT, OnInterrupt);
  return &g_interrupted;
}

}  // namespace moxtrace::tools
