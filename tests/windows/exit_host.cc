// The host of the exit test. It loads detach_logger.dll (and with it
// MoxTrace.dll) and reaches the library through it, so that both can be
// unloaded. "exit": modules 4 and 5 open, four threads writing module 4 as
// fast as they can, and the main thread calls ExitProcess(7) while they do.
// "free": module 4 open and written, no other thread, then FreeLibrary of
// detach_logger.dll (MoxTrace.dll goes with it), and an exit with 7.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "MoxTrace.h"

namespace {

using LogFunction = int(MOXTRACE_CALL*)(TRACE_MODULE, TRACE_LEVEL, const char*, ...);
using ModuleFunction = int(MOXTRACE_CALL*)(TRACE_MODULE);
using KeyFunction = int(MOXTRACE_CALL*)(const unsigned char*);

LogFunction g_log = nullptr;
LONG volatile g_written = 0;

DWORD WINAPI WriteForever(LPVOID /*unused*/) {
  for (int i = 0;; ++i) {
    if (g_log(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "writer %d", i) == 1) {
      ::InterlockedIncrement(&g_written);
    }
  }
}

template <typename Function>
Function Find(HMODULE library, const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(::GetProcAddress(library, name)));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: exit_host exit|free\n", stderr);
    return 2;
  }
  HMODULE helper = ::LoadLibraryA("detach_logger.dll");
  HMODULE library = ::GetModuleHandleA("MoxTrace.dll");
  if (helper == nullptr || library == nullptr) {
    std::fputs("cannot load detach_logger.dll\n", stderr);
    return 3;
  }
  g_log = Find<LogFunction>(library, "MoxLog");
  const auto open = Find<ModuleFunction>(library, "OpenMoxLogFile");
  const auto setKey = Find<KeyFunction>(library, "MoxSetLogKey");
  static const unsigned char kKey[16] = {1, 2,  3,  4,  5,  6,  7,  8,
                                         9, 10, 11, 12, 13, 14, 15, 16};
  if (g_log == nullptr || open == nullptr || setKey == nullptr || setKey(kKey) != 1 ||
      open(VIDEO_CODER_MODULE) != 0 || open(VIDEO_DECODER_MODULE) != 0) {
    std::fputs("cannot open the logs\n", stderr);
    return 4;
  }
  if (std::strcmp(argv[1], "free") == 0) {
    if (g_log(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "idle") != 1) {
      return 5;
    }
    ::FreeLibrary(helper);
    return ::GetModuleHandleA("MoxTrace.dll") == nullptr ? 7 : 6;
  }
  for (int t = 0; t < 4; ++t) {
    ::CloseHandle(::CreateThread(nullptr, 0, WriteForever, nullptr, 0, nullptr));
  }
  // Every writer well under way, then the end of the process.
  while (g_written < 2000) {
    ::Sleep(0);
  }
  ::ExitProcess(7);
}
