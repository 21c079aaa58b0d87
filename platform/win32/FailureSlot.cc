// The failure slot on Windows: a TLS index of the kernel's own, taken when
// the DLL loads and freed when it unloads. The compiler's thread_local
// would go through emulated TLS, whose per-thread blocks an unload leaks.
// The code is kept in the slot's pointer-sized value itself: nothing is
// allocated per thread.
#include "platform/FailureSlot.h"

#include <windows.h>

#include <cstdint>
#include <cstring>

namespace moxtrace::platform {
namespace {

class TlsSlot {
 public:
  TlsSlot() : index_(::TlsAlloc()) {}
  ~TlsSlot() {
    if (index_ != TLS_OUT_OF_INDEXES) {
      ::TlsFree(index_);
    }
  }
  TlsSlot(const TlsSlot&) = delete;
  TlsSlot& operator=(const TlsSlot&) = delete;

  int Get() const {
    if (index_ == TLS_OUT_OF_INDEXES) {
      return 0;
    }
    // TlsGetValue sets the thread's last error; the host's is kept.
    const DWORD hostError = ::GetLastError();
    const auto value = reinterpret_cast<std::intptr_t>(::TlsGetValue(index_));
    ::SetLastError(hostError);
    return static_cast<int>(value);
  }
  void Set(int code) const {
    if (index_ != TLS_OUT_OF_INDEXES) {
      ::TlsSetValue(index_, reinterpret_cast<void*>(static_cast<std::intptr_t>(code)));
    }
  }

 private:
  DWORD index_;
};

// Made by the DLL's start-up (DllMain's process attach), before any export
// can be called, and destroyed at its unload.
const TlsSlot g_slot;

}  // namespace

int ThreadFailureCode() { return g_slot.Get(); }

void SetThreadFailureCode(int code) { g_slot.Set(code); }

void WriteDebuggerLine(const char* line) {
  // The wide call shows a path of any script; a line that is not UTF-8
  // goes out as it stands. Each call is one line of the debugger's.
  wchar_t wide[1024];
  const int kept = static_cast<int>(sizeof wide / sizeof wide[0]) - 1;
  const int length =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, line, -1, wide, kept);
  if (length > 0) {
    wide[length - 1] = L'\n';
    wide[length] = L'\0';
    ::OutputDebugStringW(wide);
    return;
  }
  char narrow[1024];
  std::size_t n = 0;
  while (n < sizeof narrow - 2 && line[n] != '\0') {
    ++n;
  }
  std::memcpy(narrow, line, n);
  narrow[n] = '\n';
  narrow[n + 1] = '\0';
  ::OutputDebugStringA(narrow);
}

void AppendDebugLine(const char* path, const char* line) {
  // A pipe without a server fails the open at once; nothing here waits.
  HANDLE file = ::CreateFileA(path, FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return;
  }
  char text[1024];
  std::size_t n = 0;
  while (n < sizeof text - 2 && line[n] != '\0') {
    text[n] = line[n];
    ++n;
  }
  text[n++] = '\r';
  text[n++] = '\n';
  DWORD written = 0;
  ::WriteFile(file, text, static_cast<DWORD>(n), &written, nullptr);
  ::CloseHandle(file);
}

}  // namespace moxtrace::platform
