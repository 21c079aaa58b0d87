// The Linux implementation of the platform services (POSIX calls, with
// Linux's open-file-description locks and /proc/self/exe). A configuration file
// is read once per open, and the Win32 profile rules are applied to its text.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>

#include "platform/BoundedLock.h"
#include "platform/FileShare.h"
#include "platform/ParsedProfileFile.h"
#include "platform/Platform.h"
#include "platform/SystemClock.h"
#include "platform/WriteAll.h"

namespace moxtrace::platform {
namespace {

FileIdentity IdentityOf(const struct stat& info) {
  return FileIdentity{static_cast<std::uint64_t>(info.st_dev),
                      static_cast<std::uint64_t>(info.st_ino)};
}

WriteError ErrorOf(int error) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
      return WriteError::kNoSpace;
    case EFBIG:
      return WriteError::kTooLarge;
    case EIO:
      return WriteError::kIo;
    default:
      return WriteError::kOther;
  }
}

// The rotation lock's byte, the last that a lock can name; the lock of the
// open streams and of a mend covers every byte before it, so that the two
// never meet.
constexpr off_t kRotationLockByte = std::numeric_limits<off_t>::max() - 1;

// A lock held on the open file description: every open() has its own, so
// two streams of one process exclude each other as two processes do, and
// the lock goes when the descriptor is closed or the process dies. A failed
// conversion leaves the lock held before in place. By default the range is
// the file's data at any size (everything before the rotation byte).
bool SetLock(int fd, short type, off_t start = 0, off_t length = kRotationLockByte) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = start;
  lock.l_len = length;
  int result;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (result < 0 && errno == EINTR);
  return result == 0;
}

// Microseconds of a monotonic clock, for the bounds of lock waits.
std::uint64_t MonotonicUs() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000u +
         static_cast<std::uint64_t>(now.tv_nsec) / 1000u;
}

LockAttempt TryLock(int fd, short type, off_t start = 0,
                    off_t length = kRotationLockByte) {
  if (SetLock(fd, type, start, length)) {
    return LockAttempt::kGranted;
  }
  return errno == EAGAIN || errno == EACCES ? LockAttempt::kBusy
                                            : LockAttempt::kUnsupported;
}

// Between two attempts at a lock: a yield first, since another stream holds
// the rotation lock or the exclusive one for a moment; then sleeps of a
// millisecond at most, never past what is left.
void PauseBeforeRetry(int round, std::uint64_t leftUs) {
  if (round < 64 || leftUs < 100) {
    ::sched_yield();
    return;
  }
  timespec pause{0, static_cast<long>(leftUs < 1000 ? leftUs * 1000 : 1000000)};
  ::nanosleep(&pause, nullptr);
}

// A lock that another process can hold, waited for as its rule and the
// call's budget allow (a log must never stop its host, and a foreign
// program may hold a lock on the file for as long as it likes), and not at
// all on a file system without locks.
LockAttempt TakeLock(int fd, short type, off_t start, off_t length, FileShare& share,
                     LockWaits& rule, WaitBudget& budget) {
  return LockWithinRule([&] { return TryLock(fd, type, start, length); },
                        PauseBeforeRetry, [] { return false; }, share, rule, budget);
}

// Whether this process has a finite file size limit, read when a log is
// opened: only then can a write raise SIGXFSZ.
bool FileSizeLimited() {
  rlimit limit{};
  return ::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// Around one write at a finite file size limit: SIGXFSZ, whose default
// action ends the process, is blocked for this thread alone, and the one
// that the write itself raised (a thread-directed signal, pending while
// blocked) is taken away before the thread's mask is restored. A SIGXFSZ
// that was pending before the write (the host's own, blocked) is left
// pending; a second one would merge with it, so nothing is taken then. No
// handler is installed and nothing of the process changes.
class FileSizeSignalGuard {
 public:
  FileSizeSignalGuard() {
    sigemptyset(&signal_);
    sigaddset(&signal_, SIGXFSZ);
    blocked_ = ::pthread_sigmask(SIG_BLOCK, &signal_, &previous_) == 0;
    sigset_t pending;
    sigemptyset(&pending);
    pendingBefore_ =
        !blocked_ || ::sigpending(&pending) != 0 || sigismember(&pending, SIGXFSZ) == 1;
  }
  ~FileSizeSignalGuard() {
    if (blocked_) {
      (void)::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
  }
  FileSizeSignalGuard(const FileSizeSignalGuard&) = delete;
  FileSizeSignalGuard& operator=(const FileSizeSignalGuard&) = delete;

  // After a write that failed with EFBIG.
  void TakeOwnSignal() {
    if (pendingBefore_) {
      return;
    }
    const timespec none{0, 0};
    int taken;
    do {
      taken = ::sigtimedwait(&signal_, nullptr, &none);
    } while (taken < 0 && errno == EINTR);
  }

 private:
  sigset_t signal_{};
  sigset_t previous_{};
  bool blocked_ = false;
  bool pendingBefore_ = true;
};

// A stream that cannot read its file (a log of mode 222) appends all the
// same, but takes no file lock (a shared one needs read access) and so
// never looks at the tail or mends it; so does a stream on a file system
// that has no locks.
class PosixAppendFile final : public AppendFile {
 public:
  // The shared lock waits while another stream holds the exclusive one:
  // that stream is checking a bounded tail, which takes a moment.
  PosixAppendFile(int fd, FileShareRef share, bool writeOnly, FileIdentity id,
                  WaitBudget& budget)
      : fd_(fd),
        share_(std::move(share)),
        lockable_(!writeOnly),
        sizeLimited_(FileSizeLimited()),
        id_(id) {
    if (lockable_) {
      NoteSharedLock(TakeLock(fd_, F_RDLCK, 0, kRotationLockByte, *share_,
                              share_->openLockWaits, budget));
    }
  }
  ~PosixAppendFile() override { ::close(fd_); }
  PosixAppendFile(const PosixAppendFile&) = delete;
  PosixAppendFile& operator=(const PosixAppendFile&) = delete;

  // No record lock is needed here, so nothing of `budget` is spent.
  WriteResult AppendWithin(const void* data, std::size_t n,
                           WaitBudget& /*budget*/) override {
    // The streams of this process that share the file take turns; under the
    // exclusive lock this stream has the turn already.
    const MutexLock turn(exclusive_ ? nullptr : &share_->appends);
    // A turn refused (the process is ending, and a thread the system ended
    // holds it) writes nothing: that thread's record may be half written.
    if (!turn.held()) {
      return WriteResult{0, WriteError::kOther};
    }
    // A stream whose shared lock was refused at open tries again, without
    // waiting, until it has it: until then a mend of another stream could
    // run beside its appends.
    if (!shared_ && lockable_) {
      NoteSharedLock(TryLock(fd_, F_RDLCK));
    }
    // O_APPEND makes each write land whole at the end of the file, whoever
    // else appends to it. A regular file takes fewer bytes only when it is
    // full or at its size limit; the rest is tried once more so that the
    // system names the reason.
    return WriteAll(
        static_cast<const char*>(data), n,
        [this](const char* bytes, std::size_t left) { return WriteOnce(bytes, left); });
  }

  // The turn first, so that no append of this process runs beside a tail
  // check; then the lock, granted only when no other stream has the file
  // locked.
  bool TryLockExclusive() override {
    if (!lockable_) {
      return false;
    }
    if (share_->appends.Lock() == LockResult::kRefused) {
      return false;
    }
    if (!SetLock(fd_, F_WRLCK)) {
      share_->appends.Unlock();
      return false;
    }
    exclusive_ = true;
    return true;
  }

  void ReleaseExclusive() override {
    if (!exclusive_) {
      return;
    }
    shared_ = SetLock(fd_, F_RDLCK);  // converts the lock this stream holds
    exclusive_ = false;
    share_->appends.Unlock();
  }

  bool Size(std::uint64_t* size) override {
    struct stat info {};
    if (::fstat(fd_, &info) != 0) {
      return false;
    }
    *size = static_cast<std::uint64_t>(info.st_size);
    return true;
  }

  bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) override {
    auto* at = static_cast<char*>(buffer);
    while (n > 0) {
      const ssize_t got = ::pread(fd_, at, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) {
        continue;
      }
      if (got <= 0) {
        return false;
      }
      at += got;
      n -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  }

  FileIdentity Identity() const override { return id_; }
  bool CanLock() const override { return lockable_; }

  // A write-only stream takes no part in the locks, and so never rotates.
  bool LockRotation(WaitBudget& budget) override {
    if (!rotating_ && lockable_) {
      rotating_ = TakeLock(fd_, F_WRLCK, kRotationLockByte, 1, *share_,
                           share_->rotationLockWaits, budget) == LockAttempt::kGranted;
    }
    return rotating_;
  }

  void ReleaseRotation() override {
    if (rotating_) {
      SetLock(fd_, F_UNLCK, kRotationLockByte, 1);
      rotating_ = false;
    }
  }

 private:
  // One system write; at a finite file size limit, one that raises no
  // signal that could end the host.
  WriteResult WriteOnce(const char* data, std::size_t n) const {
    if (!sizeLimited_) {
      return WriteSystem(data, n);
    }
    FileSizeSignalGuard guard;
    const WriteResult result = WriteSystem(data, n);
    if (result.error == WriteError::kTooLarge) {
      guard.TakeOwnSignal();
    }
    return result;
  }

  WriteResult WriteSystem(const char* data, std::size_t n) const {
    ssize_t result;
    do {
      result = ::write(fd_, data, n);
    } while (result < 0 && errno == EINTR);
    if (result < 0) {
      return WriteResult{0, ErrorOf(errno)};
    }
    return WriteResult{static_cast<std::size_t>(result), WriteError::kNone};
  }

  // After an attempt at the shared lock: held, refused while another lock
  // is in the way (tried again later), or refused by the system for good.
  void NoteSharedLock(LockAttempt attempt) {
    shared_ = attempt == LockAttempt::kGranted;
    lockable_ = attempt != LockAttempt::kUnsupported;
  }

  int fd_;
  FileShareRef share_;
  bool lockable_;           // the file can be locked through this stream
  bool sizeLimited_;        // a file size limit was in force at open
  bool shared_ = false;     // holds the shared lock
  bool exclusive_ = false;  // holds the exclusive lock and the turn
  bool rotating_ = false;   // holds the rotation lock
  FileIdentity id_;
};

// Opens without blocking (O_NONBLOCK: a FIFO with no writer would wait
// forever) and keeps the descriptor only for a regular file.
int OpenRegularFile(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  // Regular files never block; the flag is cleared for plain semantics.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// Closes a descriptor when it goes out of scope.
class DescriptorCloser {
 public:
  explicit DescriptorCloser(int fd) : fd_(fd) {}
  ~DescriptorCloser() { ::close(fd_); }
  DescriptorCloser(const DescriptorCloser&) = delete;
  DescriptorCloser& operator=(const DescriptorCloser&) = delete;

 private:
  int fd_;
};

// The bytes of a regular file of at most kMaxProfileFileSize bytes; one
// byte more than that is asked for, so that a file that grows is refused.
std::optional<std::string> ReadProfileBytes(const std::string& path) {
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) {
    return std::nullopt;
  }
  // Closed on every way out, a failed allocation of the buffer included.
  const DescriptorCloser closer(fd);
  std::string bytes;
  struct stat info {};
  if (::fstat(fd, &info) != 0 ||
      static_cast<std::uint64_t>(info.st_size) > kMaxProfileFileSize) {
    return std::nullopt;
  }
  bytes.resize(static_cast<std::size_t>(kMaxProfileFileSize) + 1);
  std::size_t have = 0;
  while (have < bytes.size()) {
    const ssize_t got = ::read(fd, bytes.data() + have, bytes.size() - have);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    if (got < 0) {
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    have += static_cast<std::size_t>(got);
  }
  if (have > kMaxProfileFileSize) {
    return std::nullopt;
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace

char PathSeparator() { return '/'; }

std::string ExecutablePath() {
  // One byte more than the longest path taken, so that a longer one shows.
  std::string path(kMaxExecutablePath + 1, '\0');
  const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
  if (n <= 0 || static_cast<std::size_t>(n) > kMaxExecutablePath) {
    return {};
  }
  path.resize(static_cast<std::size_t>(n));
  return path;
}

std::unique_ptr<ProfileFile> OpenProfileFile(const std::string& path) {
  std::optional<std::string> bytes = ReadProfileBytes(path);
  if (!bytes) {
    return nullptr;
  }
  return std::make_unique<ParsedProfileFile>(std::move(*bytes));
}

void MakeDirectory(const std::string& path) { ::mkdir(path.c_str(), 0777); }

LocalTime SystemLocalTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // localtime_r, which takes the C runtime's time-zone lock on every call,
  // is most of the cost of a reading, and its answer changes only with the
  // second: each thread keeps the last second it converted. glibc reads TZ
  // once, at its first conversion, so the cache answers as localtime_r does.
  struct Converted {
    time_t second = -1;
    int hour = 0, minute = 0, secondOfMinute = 0;
  };
  thread_local Converted last;
  if (now.tv_sec != last.second) {
    tm local{};
    const bool converted = ::localtime_r(&now.tv_sec, &local) != nullptr;
    last =
        Converted{converted ? now.tv_sec : -1, local.tm_hour, local.tm_min, local.tm_sec};
  }
  return LocalTime{last.hour, last.minute, last.secondOfMinute,
                   static_cast<int>(now.tv_nsec / 1000000)};
}

uint32_t SystemTickCount() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t ms = static_cast<uint64_t>(now.tv_sec) * 1000u +
                static_cast<uint64_t>(now.tv_nsec) / 1000000u;
  return static_cast<uint32_t>(ms);  // kept to 32 bits: wraps like Win32's
}

std::unique_ptr<AppendFile> OpenAppendFile(const std::string& path, AppendOpen open,
                                           WaitBudget* budget) {
  // Read access too: the tail of the file is checked before appending. A
  // file that may be written but not read is appended to all the same, as
  // a C runtime stream opened with "ab" would be.
  bool writeOnly = false;
  const int create = open == AppendOpen::kCreate ? O_CREAT : 0;
  int fd = OpenRegularFile(path, O_RDWR | O_APPEND | create);
  if (fd < 0 && errno == EACCES) {
    fd = OpenRegularFile(path, O_WRONLY | O_APPEND | create);
    writeOnly = true;
  }
  if (fd < 0) {
    return nullptr;
  }
  struct stat info {};
  FileShareRef share;
  FileIdentity id;
  if (::fstat(fd, &info) == 0) {
    id = IdentityOf(info);
    share = FileShareRef::Acquire(id);
  }
  WaitBudget ownBudget;
  auto* stream = share ? new (std::nothrow)
                             PosixAppendFile(fd, std::move(share), writeOnly, id,
                                             budget != nullptr ? *budget : ownBudget)
                       : nullptr;
  if (stream == nullptr) {
    ::close(fd);
  }
  return std::unique_ptr<AppendFile>(stream);
}

void PauseBriefly() {
  timespec pause{0, 1000000};
  ::nanosleep(&pause, nullptr);
}

std::uint64_t MonotonicMicroseconds() { return MonotonicUs(); }

bool PathIdentity(const std::string& path, FileIdentity* id) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    return false;
  }
  *id = IdentityOf(info);
  return true;
}

bool PathExists(const std::string& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

bool PathTooLong(const std::string& path) {
  const std::size_t name = path.size() - (path.rfind('/') + 1);
  return path.size() > kMaxPath || name > kMaxNameLength;
}

namespace {

// What the errno of a failed rename of `from` means.
RenameResult RenameResultOf(int error, const std::string& from) {
  switch (error) {
    case ENOENT:
      // The source is gone, or a directory of the target's path is.
      return PathExists(from) ? RenameResult::kInTheWay : RenameResult::kMissing;
    case EBUSY:
    case ENOSPC:
    case EDQUOT:
      return RenameResult::kBusy;
    case EACCES:
    case EPERM:
    case EROFS:
      return RenameResult::kNoAccess;
    case EISDIR:
    case ENOTDIR:
    case ENOTEMPTY:
    case EEXIST:
      return RenameResult::kInTheWay;
    case ENAMETOOLONG:
      return RenameResult::kTooLong;
    default:
      return RenameResult::kFailed;
  }
}

}  // namespace

RenameResult RenameReplacing(const std::string& from, const std::string& to) {
  int result;
  do {
    result = ::rename(from.c_str(), to.c_str());
  } while (result != 0 && errno == EINTR);
  return result == 0 ? RenameResult::kDone : RenameResultOf(errno, from);
}

RenameResult RenameNoReplace(const std::string& from, const std::string& to) {
  int result;
  do {
    result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
  } while (result != 0 && errno == EINTR);
  if (result != 0 && errno == EINVAL) {
    // A file system without the flag: a hard link is made only where
    // nothing is, then the old name goes.
    result = ::link(from.c_str(), to.c_str());
    if (result == 0) {
      (void)::unlink(from.c_str());
    }
  }
  return result == 0 ? RenameResult::kDone : RenameResultOf(errno, from);
}

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

}  // namespace moxtrace::platform
