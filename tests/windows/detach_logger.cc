// A DLL that uses MoxTrace.dll from its own DLL_PROCESS_DETACH, as the
// global destructors of a host's DLL do. It imports MoxTrace.dll, so its
// detach runs before MoxTrace's own. What it does is named by
// MOXTRACE_DETACH_ACTION: "log4" and "log5" write one record to module 4 or
// 5, "close4" closes module 4. It writes "<action> <result>" to the file
// named by MOXTRACE_DETACH_RESULT.
#include <windows.h>

#include <cstdio>
#include <cstring>

#include "MoxTrace.h"

namespace {

void WriteResult(const char* action, int result) {
  char path[MAX_PATH] = {};
  if (::GetEnvironmentVariableA("MOXTRACE_DETACH_RESULT", path, sizeof path) == 0) {
    return;
  }
  char text[64];
  const int n = std::snprintf(text, sizeof text, "%s %d\n", action, result);
  HANDLE file = ::CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  DWORD written = 0;
  (void)::WriteFile(file, text, static_cast<DWORD>(n), &written, nullptr);
  ::CloseHandle(file);
}

void ActInDetach() {
  char action[16] = {};
  if (::GetEnvironmentVariableA("MOXTRACE_DETACH_ACTION", action, sizeof action) == 0) {
    return;
  }
  int result = -2;
  if (std::strcmp(action, "log4") == 0) {
    result = MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "detach");
  } else if (std::strcmp(action, "log5") == 0) {
    result = MoxLog(VIDEO_DECODER_MODULE, TRACE_LEVEL_INFO, "detach");
  } else if (std::strcmp(action, "close4") == 0) {
    result = CloseMoxLogFile(VIDEO_CODER_MODULE);
  }
  WriteResult(action, result);
}

}  // namespace

extern "C" __declspec(dllexport) int DetachLoggerLoaded() { return 1; }

extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason,
                               LPVOID /*reserved*/) {
  if (reason == DLL_PROCESS_DETACH) {
    ActInDetach();
  }
  return TRUE;
}
