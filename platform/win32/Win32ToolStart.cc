// A tool's start on Windows: the wide command line as UTF-8, the standard
// streams in binary mode, and the console's output code page UTF-8 while
// the tool runs.
#include <fcntl.h>
#include <io.h>
#include <windows.h>
// shellapi.h needs windows.h first.
#include <shellapi.h>

#include <cstdio>
#include <cwchar>

#include "platform/ToolStart.h"
#include "platform/win32/WidePath.h"

namespace moxtrace::platform {
namespace {

HANDLE HandleOf(std::FILE* stream) {
  return reinterpret_cast<HANDLE>(::_get_osfhandle(::_fileno(stream)));
}

bool IsConsole(std::FILE* stream) {
  DWORD mode = 0;
  return ::GetConsoleMode(HandleOf(stream), &mode) != 0;
}

// Asks a console for a terminal's escape sequences (Windows 10 and later);
// the mode it had, to give back, or 0 when nothing changed.
DWORD AskForEscapes(std::FILE* stream) {
  DWORD mode = 0;
  if (::GetConsoleMode(HandleOf(stream), &mode) == 0 ||
      (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 ||
      ::SetConsoleMode(HandleOf(stream), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) ==
          0) {
    return 0;
  }
  return mode;
}

}  // namespace

// CommandLineToArgvW splits by the rules of the C runtime's start-up, so
// the result matches argv but for its encoding. Should it fail, argv (in
// the code page) is all there is.
std::vector<std::string> Utf8Arguments(int argc, char** argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr || count != argc) {
    if (wide != nullptr) {
      ::LocalFree(wide);
    }
    return std::vector<std::string>(argv, argv + argc);
  }
  std::vector<std::string> arguments;
  arguments.reserve(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) {
    arguments.push_back(Utf8FromWide(wide[i], std::wcslen(wide[i])));
  }
  ::LocalFree(wide);
  return arguments;
}

// Trace lines are written byte for byte: the C runtime's text mode would
// put CR before each LF (and end input at a Ctrl-Z byte).
StandardStreams::StandardStreams() {
  (void)::_setmode(::_fileno(stdin), _O_BINARY);
  (void)::_setmode(::_fileno(stdout), _O_BINARY);
  (void)::_setmode(::_fileno(stderr), _O_BINARY);
  if (IsConsole(stdout) || IsConsole(stderr)) {
    const UINT before = ::GetConsoleOutputCP();
    if (before != CP_UTF8 && ::SetConsoleOutputCP(CP_UTF8) != 0) {
      consoleCodePage_ = before;
    }
  }
  outputMode_ = AskForEscapes(stdout);
  errorMode_ = AskForEscapes(stderr);
}

StandardStreams::~StandardStreams() {
  if (consoleCodePage_ != 0) {
    (void)::SetConsoleOutputCP(consoleCodePage_);
  }
  if (outputMode_ != 0) {
    (void)::SetConsoleMode(HandleOf(stdout), outputMode_);
  }
  if (errorMode_ != 0) {
    (void)::SetConsoleMode(HandleOf(stderr), errorMode_);
  }
}

}  // namespace moxtrace::platform
