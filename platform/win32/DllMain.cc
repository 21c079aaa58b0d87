// The DLL's entry point: it only tells the locks when the process ends.
#include <windows.h>

#include "platform/win32/ProcessEnd.h"

// Nothing is closed or freed at detach: a log left open by the host stays
// as it is, and the system closes its handle.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    moxtrace::platform::NoteProcessStart();
  } else if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
    moxtrace::platform::NoteProcessEnding();
  }
  return TRUE;
}
