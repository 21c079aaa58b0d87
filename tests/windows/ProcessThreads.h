// The threads of the running process, as the Windows host tests compare them
// before and after a load, an open or a close to see which threads it left.
#ifndef MOXTRACE_TESTS_WINDOWS_PROCESSTHREADS_H_
#define MOXTRACE_TESTS_WINDOWS_PROCESSTHREADS_H_

#include <windows.h>
// After windows.h.
#include <tlhelp32.h>

#include <set>

namespace moxtrace::test {

// The ids of this process's threads; none when the system takes no snapshot.
inline std::set<DWORD> ThreadIds() {
  std::set<DWORD> ids;
  HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) {
    return ids;
  }
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot, &entry); more;
       more = ::Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID == ::GetCurrentProcessId()) {
      ids.insert(entry.th32ThreadID);
    }
  }
  ::CloseHandle(snapshot);
  return ids;
}

}  // namespace moxtrace::test

#endif  // MOXTRACE_TESTS_WINDOWS_PROCESSTHREADS_H_
