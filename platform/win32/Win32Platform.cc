// The Win32 implementation of the platform services: the real kernel
// functions for the executable's path, the profile, the clocks and the log
// files (with their locks), and the C runtime for directories.
#include <direct.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>

#include "platform/Platform.h"
#include "platform/SystemClock.h"
#include "platform/WriteAll.h"

namespace moxtrace::platform {
namespace {

// The per-record lock waits this long at most; then the record is written
// without it, since a log must never stop its host.
constexpr DWORD kRecordLockWaitMs = 1000;

// Two bytes far beyond any log's end, which no data ever reaches: one that
// every stream of a file locks shared while the file is open (and a repair
// exclusive), one that each record is written under.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFFu;
constexpr DWORD kOpenLockOffset = 0xFFFFFFFEu;
constexpr DWORD kRecordLockOffset = 0xFFFFFFFFu;

OVERLAPPED LockByte(DWORD offset) {
  OVERLAPPED at{};
  at.Offset = offset;
  at.OffsetHigh = kLockOffsetHigh;
  return at;
}

WriteError ErrorOf(DWORD error) {
  switch (error) {
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return WriteError::kNoSpace;
    case ERROR_FILE_TOO_LARGE:
      return WriteError::kTooLarge;
    case ERROR_CRC:
    case ERROR_IO_DEVICE:
    case ERROR_READ_FAULT:
    case ERROR_WRITE_FAULT:
      return WriteError::kIo;
    default:
      return WriteError::kOther;
  }
}

// Takes a lock on one byte, retrying while another handle holds it, for at
// most `waitMs`. False when the time is up or the lock is refused outright.
bool LockWithin(HANDLE file, DWORD offset, DWORD flags, DWORD waitMs) {
  const DWORD start = ::GetTickCount();
  for (int attempt = 0;; ++attempt) {
    OVERLAPPED at = LockByte(offset);
    if (::LockFileEx(file, flags | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return true;
    }
    if (::GetLastError() != ERROR_LOCK_VIOLATION || ::GetTickCount() - start >= waitMs) {
      return false;
    }
    // A record takes microseconds to write: yield first, then sleep.
    if (attempt < 64) {
      ::SwitchToThread();
    } else {
      ::Sleep(1);
    }
  }
}

void Unlock(HANDLE file, DWORD offset) {
  OVERLAPPED at = LockByte(offset);
  ::UnlockFileEx(file, 0, 1, 0, &at);
}

// A log file opened for reading and appending data only, so that every
// WriteFile goes to the end of the file, as O_APPEND gives on POSIX. msvcrt's
// "ab" streams seek to the end and write as two separate steps, so that two
// streams on one file (two modules sharing a file name, on two threads)
// could overwrite each other's records. LockFileEx needs the read access.
//
// Windows places an append-only write at the end as one piece, but Wine
// finds the end and writes in two steps, and loses records that way. So each
// record is written under an exclusive lock on a byte far beyond any log's
// end, which every MoxTrace writer of the file, in any process, takes. The
// wait for it is bounded, and a refused lock never stops the write.
class Win32AppendFile final : public AppendFile {
 public:
  explicit Win32AppendFile(HANDLE file) : file_(file) {}
  ~Win32AppendFile() override { ::CloseHandle(file_); }
  Win32AppendFile(const Win32AppendFile&) = delete;
  Win32AppendFile& operator=(const Win32AppendFile&) = delete;

  WriteResult Append(const void* data, std::size_t n) override {
    // One WriteFile, unbuffered: the bytes are handed to the system before
    // this returns. A record is at most 1044 bytes, far below DWORD's range.
    const bool locked =
        LockWithin(file_, kRecordLockOffset, LOCKFILE_EXCLUSIVE_LOCK, kRecordLockWaitMs);
    const WriteResult result = WriteAll(
        static_cast<const char*>(data), n,
        [this](const char* bytes, std::size_t left) { return WriteOnce(bytes, left); });
    if (locked) {
      Unlock(file_, kRecordLockOffset);
    }
    return result;
  }

  // Windows converts no lock: the shared one is given up, the exclusive one
  // tried, and the shared one taken again when that is refused.
  bool TryLockExclusive() override {
    Unlock(file_, kOpenLockOffset);
    if (LockWithin(file_, kOpenLockOffset, LOCKFILE_EXCLUSIVE_LOCK, 0)) {
      return true;
    }
    TakeSharedLock();
    return false;
  }

  void ReleaseExclusive() override {
    Unlock(file_, kOpenLockOffset);
    TakeSharedLock();
  }

  // Waits a moment at most for a repair of another stream to end.
  void TakeSharedLock() { LockWithin(file_, kOpenLockOffset, 0, kRecordLockWaitMs); }

  bool Size(std::uint64_t* size) override {
    LARGE_INTEGER value{};
    if (!::GetFileSizeEx(file_, &value)) {
      return false;
    }
    *size = static_cast<std::uint64_t>(value.QuadPart);
    return true;
  }

  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    auto* at = static_cast<char*>(buffer);
    while (n > 0) {
      OVERLAPPED position{};
      position.Offset = static_cast<DWORD>(offset);
      position.OffsetHigh = static_cast<DWORD>(offset >> 32);
      DWORD got = 0;
      if (!::ReadFile(file_, at, static_cast<DWORD>(n), &got, &position) || got == 0) {
        return false;
      }
      at += got;
      n -= got;
      offset += got;
    }
    return true;
  }

 private:
  // One WriteFile, or what the test seam makes of it.
  WriteResult WriteOnce(const char* data, std::size_t n) {
    std::size_t allowed = n;
    std::optional<WriteResult> injected = InjectedWrite(n);
    if (injected) {
      allowed = std::min(injected->written, n);
    }
    DWORD written = 0;
    if (allowed > 0 &&
        !::WriteFile(file_, data, static_cast<DWORD>(allowed), &written, nullptr)) {
      return WriteResult{written, ErrorOf(::GetLastError())};
    }
    if (injected) {
      return WriteResult{written, injected->error};
    }
    return WriteResult{written, WriteError::kNone};
  }

  HANDLE file_;
};

// True for a file on disk that is no directory: a device (NUL, CON, a
// pipe) or a directory at the path is refused.
bool IsRegularFile(HANDLE file) {
  BY_HANDLE_FILE_INFORMATION info{};
  return ::GetFileType(file) == FILE_TYPE_DISK &&
         ::GetFileInformationByHandle(file, &info) &&
         (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) ==
             0;
}

// A Win32 configuration file: the private-profile functions read it, once
// its type and size have been checked.
class Win32ProfileFile final : public ProfileFile {
 public:
  explicit Win32ProfileFile(std::string path) : path_(std::move(path)) {}

  std::string String(const char* section, const char* key) const override {
    // The result counts the characters copied; the zero after them is surer.
    char buffer[kMaxProfileValue + 1] = {};
    ::GetPrivateProfileStringA(section, key, "", buffer, sizeof buffer, path_.c_str());
    return std::string(buffer, ::strnlen(buffer, kMaxProfileValue));
  }

  int Int(const char* section, const char* key, int fallback) const override {
    return static_cast<int>(
        ::GetPrivateProfileIntA(section, key, fallback, path_.c_str()));
  }

 private:
  std::string path_;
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

std::unique_ptr<ProfileFile> OpenProfileFile(const std::string& path) {
  // The attributes come without opening the file, so that nothing at the
  // path is read before its type and size are known.
  WIN32_FILE_ATTRIBUTE_DATA attributes{};
  if (!::GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &attributes) ||
      (attributes.dwFileAttributes &
       (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) != 0 ||
      attributes.nFileSizeHigh != 0 || attributes.nFileSizeLow > kMaxProfileFileSize) {
    return nullptr;
  }
  HANDLE file = ::CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  const bool regular = IsRegularFile(file);
  ::CloseHandle(file);
  if (!regular) {
    return nullptr;
  }
  return std::make_unique<Win32ProfileFile>(path);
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
  HANDLE file = ::CreateFileA(path.c_str(), FILE_READ_DATA | FILE_APPEND_DATA,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return nullptr;
  }
  if (!IsRegularFile(file)) {
    ::CloseHandle(file);
    return nullptr;
  }
  auto stream = std::make_unique<Win32AppendFile>(file);
  stream->TakeSharedLock();
  return stream;
}

}  // namespace moxtrace::platform
