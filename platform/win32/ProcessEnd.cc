// The process's end as the locks see it. ExitProcess ends every thread but
// its caller, wherever they are, and then runs each DLL's detach: from then
// on a lock that another thread holds is never let go.
#include "platform/win32/ProcessEnd.h"

#include <windows.h>

#include "platform/Mutex.h"

namespace moxtrace::platform {
namespace {

using ShutdownQuery = BOOLEAN(WINAPI*)();

// Set in this DLL's own detach.
LONG volatile g_ending = 0;

// The loader's own answer (ntdll's RtlDllShutdownInProgress), true from the
// moment ExitProcess has ended the other threads, so also in the detach of
// a DLL that is unloaded before this one. Looked up at attach (or at the
// first question, in a program the library is linked into); nullptr where
// the system has no such function. No guarded static: a thread ended inside
// its initialisation would leave it locked.
void* volatile g_query = nullptr;
LONG volatile g_queryLooked = 0;

ShutdownQuery LoaderShutdownQuery() {
  if (g_queryLooked == 0) {
    HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    void* query = ntdll == nullptr ? nullptr
                                   : reinterpret_cast<void*>(::GetProcAddress(
                                         ntdll, "RtlDllShutdownInProgress"));
    ::InterlockedExchangePointer(&g_query, query);
    ::InterlockedExchange(&g_queryLooked, 1);
  }
  return reinterpret_cast<ShutdownQuery>(g_query);
}

}  // namespace

void NoteProcessStart() noexcept { (void)LoaderShutdownQuery(); }

void NoteProcessEnding() noexcept { ::InterlockedExchange(&g_ending, 1); }

bool ProcessEnding() noexcept {
  if (g_ending != 0) {
    return true;
  }
  const ShutdownQuery query = LoaderShutdownQuery();
  return query != nullptr && query() != FALSE;
}

}  // namespace moxtrace::platform
