// Whether the process is ending: set by the DLL's detach when the process
// terminates, and asked of the system's loader for the detach of the DLLs
// that go before this one.
#ifndef MOXTRACE_PLATFORM_WIN32_PROCESSEND_H_
#define MOXTRACE_PLATFORM_WIN32_PROCESSEND_H_

namespace moxtrace::platform {

// Called from DLL_PROCESS_ATTACH: looks up what the end will need.
void NoteProcessStart() noexcept;

// Called from DLL_PROCESS_DETACH when the process terminates (lpReserved
// non-null): every other thread has been ended by then.
void NoteProcessEnding() noexcept;

// Called from DLL_PROCESS_DETACH when the process terminates, after
// NoteProcessEnding: the queued modules' rings go to their logs on this
// thread, the writer threads being gone; what cannot be written stays in
// its ring for the next open.
void DrainQueuesAtProcessEnd() noexcept;

// Called from DLL_PROCESS_DETACH when the DLL is unloaded (lpReserved
// null): no writer thread is left, as each held a reference on the DLL;
// their wake-up events go.
void CloseWriterWakes() noexcept;

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_WIN32_PROCESSEND_H_
