// What the static C++ runtime of MoxTrace.dll keeps after FreeLibrary, given
// back at the unload: without this each load of the DLL leaves a semaphore
// and the runtime's emergency exception pool behind (one handle and some
// 18 KiB a cycle, as a trivial DLL linked with the same runtime shows).
// Linked into the DLL only, with the linker wrapping two of the runtime's
// symbols (cmake/WindowsImage.cmake).
//
// - The unwinder's object mutex (libgcc, win32 thread model) is a semaphore
//   made when the DLL's unwind tables are registered, at load, and never
//   closed. CreateSemaphoreW is wrapped to learn its handle, and only while
//   the tables are registered.
// - libstdc++ allocates its emergency pool at load and frees it only in
//   __gnu_cxx::__freeres.
//
// Both go in an exit function of the DLL that is registered before the
// unwinder's own, so that it runs after every other one (after the tables
// are deregistered and every static object is destroyed). It frees nothing
// while the process is ending (platform/Mutex.h, ProcessEnding): threads that
// ExitProcess ended may hold the heap's lock, and the system takes back the
// memory anyway.
#include <windows.h>

#include <cstdlib>

#include "platform/Mutex.h"

namespace __gnu_cxx {  // NOLINT: the runtime's own name
void __freeres() noexcept;
}  // namespace __gnu_cxx

using CreateSemaphoreWFunction = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LONG, LONG,
                                                 LPCWSTR);

// The linker's names: the import's pointer, and the wrapped register call.
extern "C" CreateSemaphoreWFunction g_systemCreateSemaphoreW asm(
    "___real__imp__CreateSemaphoreW@16");
extern "C" void __real___register_frame_info(const void* begin, void* object);

namespace {

// Written at load and read at unload, when the loader lock keeps every other
// thread out of the DLL's start and end.
bool g_registeringFrames = false;
HANDLE g_unwinderSemaphore = nullptr;

HANDLE WINAPI RecordingCreateSemaphoreW(LPSECURITY_ATTRIBUTES attributes, LONG initial,
                                        LONG maximum, LPCWSTR name) {
  HANDLE semaphore = g_systemCreateSemaphoreW(attributes, initial, maximum, name);
  if (g_registeringFrames && g_unwinderSemaphore == nullptr) {
    g_unwinderSemaphore = semaphore;
  }
  return semaphore;
}

void ReleaseRuntimeAtUnload() {
  // Set by the DLL's detach, which runs before its exit functions, or
  // answered by the loader.
  if (moxtrace::platform::ProcessEnding()) {
    return;
  }
  if (g_unwinderSemaphore != nullptr) {
    ::CloseHandle(g_unwinderSemaphore);
    g_unwinderSemaphore = nullptr;
  }
  __gnu_cxx::__freeres();
}

}  // namespace

// What the unwinder calls in place of CreateSemaphoreW.
extern "C" CreateSemaphoreWFunction g_recordingCreateSemaphoreW asm(
    "___wrap__imp__CreateSemaphoreW@16");
CreateSemaphoreWFunction g_recordingCreateSemaphoreW = RecordingCreateSemaphoreW;

// Called once, as the DLL loads, by the start-up code that registers the
// unwind tables (and then registers their removal as an exit function).
extern "C" void __wrap___register_frame_info(const void* begin, void* object) {
  std::atexit(ReleaseRuntimeAtUnload);
  g_registeringFrames = true;
  __real___register_frame_info(begin, object);
  g_registeringFrames = false;
}
