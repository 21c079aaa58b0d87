// The DLL's entry point: it tells the locks when the process ends, and then
// drains the queued modules' rings; at an unload it closes the writer
// threads' events.
#include <windows.h>

#include "platform/win32/ProcessEnd.h"

// Nothing is closed or freed at detach: a log left open by the host stays
// as it is (its queued records written to it), and the system closes its
// handle.
extern "C" BOOL WINAPI DllMain(HINSTANCE /*instance*/, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_ATTACH) {
    moxtrace::platform::NoteProcessStart();
  } else if (reason == DLL_PROCESS_DETACH && reserved != nullptr) {
    moxtrace::platform::NoteProcessEnding();
    moxtrace::platform::DrainQueuesAtProcessEnd();
  } else if (reason == DLL_PROCESS_DETACH) {
    moxtrace::platform::CloseWriterWakes();
  }
  return TRUE;
}
