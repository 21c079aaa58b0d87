// The terminal: a console that takes the escape sequences of a terminal
// (the progress line uses them); the interrupt key (Ctrl+C) by the C
// runtime's SIGINT.
#include <io.h>
#include <windows.h>

#include "platform/Terminal.h"

namespace moxtrace::platform {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;  // set by the SIGINT handler only

extern "C" void OnInterrupt(int /*signal*/) { g_interrupted = 1; }

}  // namespace

// Not _isatty, which holds NUL and every other character device for a
// terminal. moxlog's start (platform/ToolStart.h) asks the console for
// escape sequences; a console that has none is no terminal here.
bool IsTerminal(std::FILE* stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream))),
                          &mode) != 0 &&
         (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
}

const volatile std::sig_atomic_t* CatchInterrupt() {
  (void)std::signal(SIGINT, OnInterrupt);
  return &g_interrupted;
}

}  // namespace moxtrace::platform
