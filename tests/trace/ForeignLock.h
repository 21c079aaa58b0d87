// Locks on a log file that the library's streams must treat as another
// process's: taken through a handle of the test's own, which the system
// keeps apart from the library's (on Linux a classic record lock, which
// conflicts with the library's open-file-description locks even in one
// process; on Windows a lock of another handle).
#ifndef MOXTRACE_TESTS_TRACE_FOREIGNLOCK_H_
#define MOXTRACE_TESTS_TRACE_FOREIGNLOCK_H_

#include <limits>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace moxtrace::testing {

// Which lock to hold. Linux has one lock over the file's data; Windows has
// the byte that every open stream holds shared and the byte that each
// record is written under. Both have the rotation byte, and a lock over the
// whole file (l_len 0 on Linux; from 0 for the largest length on Windows),
// as many tools take one.
enum class LockKind { kOpen, kRecord, kRotation, kWholeFile };

class ForeignLock {
 public:
  explicit ForeignLock(const std::string& path) {
#if defined(_WIN32)
    file_ = ::CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
#else
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
#endif
  }
  ~ForeignLock() {
#if defined(_WIN32)
    ::CloseHandle(file_);
#else
    ::close(fd_);
#endif
  }
  ForeignLock(const ForeignLock&) = delete;
  ForeignLock& operator=(const ForeignLock&) = delete;

  // Takes the lock exclusively, at once or not at all: true when granted,
  // false when a stream of the library holds it (or a conflicting one).
  bool TryExclusive(LockKind kind = LockKind::kOpen) {
#if defined(_WIN32)
    OVERLAPPED at = Byte(kind);
    return ::LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                        0, &at) != 0;
#else
    return Set(F_WRLCK, kind);
#endif
  }

  // Takes the lock shared, as a reader would: true when granted.
  bool TryShared(LockKind kind) {
#if defined(_WIN32)
    OVERLAPPED at = Byte(kind);
    const DWORD high = kind == LockKind::kWholeFile ? MAXDWORD : 0;
    return ::LockFileEx(file_, LOCKFILE_FAIL_IMMEDIATELY, 0, high == 0 ? 1 : MAXDWORD,
                        high, &at) != 0;
#else
    return Set(F_RDLCK, kind);
#endif
  }

  void Release(LockKind kind = LockKind::kOpen) {
#if defined(_WIN32)
    OVERLAPPED at = Byte(kind);
    const DWORD high = kind == LockKind::kWholeFile ? MAXDWORD : 0;
    ::UnlockFileEx(file_, 0, high == 0 ? 1 : MAXDWORD, high, &at);
#else
    Set(F_UNLCK, kind);
#endif
  }

 private:
#if defined(_WIN32)
  static OVERLAPPED Byte(LockKind kind) {
    OVERLAPPED at{};
    switch (kind) {
      case LockKind::kOpen:
        at.Offset = 0xFFFFFFFEu;
        break;
      case LockKind::kRecord:
        at.Offset = 0xFFFFFFFFu;
        break;
      case LockKind::kRotation:
        at.Offset = 0xFFFFFFFDu;
        break;
      case LockKind::kWholeFile:
        return at;
    }
    at.OffsetHigh = 0x7FFFFFFFu;
    return at;
  }
  HANDLE file_ = INVALID_HANDLE_VALUE;
#else
  // The open and record kinds are the whole file too: the library's lock
  // covers every byte before the rotation byte.
  bool Set(short type, LockKind kind) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (kind == LockKind::kRotation) {
      lock.l_start = std::numeric_limits<off_t>::max() - 1;
      lock.l_len = 1;
    }
    return ::fcntl(fd_, F_SETLK, &lock) == 0;
  }
  int fd_ = -1;
#endif
};

}  // namespace moxtrace::testing

#endif  // MOXTRACE_TESTS_TRACE_FOREIGNLOCK_H_
