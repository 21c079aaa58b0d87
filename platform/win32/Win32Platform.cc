// The Win32 implementation of the platform services: the real kernel
// functions for the executable's path, the profile, the clocks and the log
// files, and the C runtime for directories.
#include <direct.h>
#include <windows.h>

#include <cstring>

#include "platform/Platform.h"
#include "platform/SystemClock.h"

namespace moxtrace::platform {
namespace {

// A log file opened for appending data only, so that every WriteFile goes
// to the end of the file, as O_APPEND gives on POSIX. msvcrt's "ab" streams
// seek to the end and write as two separate steps, so that two streams on
// one file (two modules sharing a file name, on two threads) could overwrite
// each other's records.
//
// Windows places an append-only write at the end as one piece, but Wine
// finds the end and writes in two steps, and loses records that way. So each
// record is written under an exclusive lock on one byte far beyond any log's
// end, which every MoxTrace writer of the file, in any process, takes.
class Win32AppendFile final : public AppendFile {
 public:
  explicit Win32AppendFile(HANDLE file) : file_(file) {}
  ~Win32AppendFile() override { ::CloseHandle(file_); }
  Win32AppendFile(const Win32AppendFile&) = delete;
  Win32AppendFile& operator=(const Win32AppendFile&) = delete;

  void Append(const void* data, std::size_t n) override {
    // One WriteFile, unbuffered: the bytes are handed to the system before
    // this returns. A record is at most 1044 bytes, far below DWORD's range.
    // Should the lock fail, the record is written all the same.
    OVERLAPPED lockByte{};
    lockByte.Offset = 0xFFFFFFFFu;
    lockByte.OffsetHigh = 0x7FFFFFFFu;
    const BOOL locked = ::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &lockByte);
    DWORD written = 0;
    ::WriteFile(file_, data, static_cast<DWORD>(n), &written, nullptr);
    if (locked) {
      ::UnlockFileEx(file_, 0, 1, 0, &lockByte);
    }
  }

 private:
  HANDLE file_;
};

}  // namespace

char PathSeparator() { return '\\'; }

std::string ExecutablePath() {
  char buffer[kMaxExecutablePath + 1];
  // A result that fills the buffer means the path was cut.
  DWORD n = ::GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  if (n == 0 || n >= sizeof buffer) {
    return {};
  }
  return std::string(buffer, n);
}

std::string ReadProfileString(const char* section, const char* key,
                              const std::string& file) {
  // The result counts the characters copied; the zero after them is surer.
  char buffer[kMaxProfileValue + 1] = {};
  ::GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, file.c_str());
  return std::string(buffer, ::strnlen(buffer, kMaxProfileValue));
}

int ReadProfileInt(const char* section, const char* key, int fallback,
                   const std::string& file) {
  return static_cast<int>(::GetPrivateProfileIntA(section, key, fallback, file.c_str()));
}

void MakeDirectory(const std::string& path) { ::_mkdir(path.c_str()); }

LocalTime SystemLocalTime() {
  SYSTEMTIME now{};
  ::GetLocalTime(&now);
  return LocalTime{now.wHour, now.wMinute, now.wSecond, now.wMilliseconds};
}

uint32_t SystemTickCount() { return ::GetTickCount(); }

std::unique_ptr<AppendFile> OpenAppendFile(const std::string& path) {
  // Shared for reading and writing like a C runtime stream, so that readers
  // and a second module on the same file are let in. The handle is not
  // inherited by child processes (no SECURITY_ATTRIBUTES).
  HANDLE file =
      ::CreateFileA(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  return std::make_unique<Win32AppendFile>(file);
}

}  // namespace moxtrace::platform
