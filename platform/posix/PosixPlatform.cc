// The POSIX implementation of the platform services. A configuration file
// is read once per open, and the Win32 profile rules are applied to its text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>

#include "platform/Platform.h"
#include "platform/SystemClock.h"
#include "platform/WriteAll.h"
#include "platform/posix/ProfileParser.h"

namespace moxtrace::platform {
namespace {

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

// One lock over the whole file, held on the open file description: every
// open() has its own, so two streams of one process exclude each other as
// two processes do, and the lock goes when the descriptor is closed or the
// process dies. A failed conversion leaves the lock held before in place.
bool SetLock(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;  // to the end of any size
  int result;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (result < 0 && errno == EINTR);
  return result == 0;
}

// The shared lock waits while another stream holds the exclusive one: that
// stream is checking a bounded tail, which takes a moment. The wait is
// bounded all the same (a log must never stop its host): after about a
// second, or on a file system without locks, the stream goes on without
// the lock. It then never gets the exclusive one either, so it never cuts
// anything itself.
void TakeSharedLock(int fd) {
  constexpr int kAttempts = 1000;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    if (SetLock(fd, F_RDLCK)) {
      return;
    }
    if (errno != EAGAIN && errno != EACCES) {
      return;
    }
    timespec pause{0, 1000000};  // 1 ms
    ::nanosleep(&pause, nullptr);
  }
}

class PosixAppendFile final : public AppendFile {
 public:
  explicit PosixAppendFile(int fd) : fd_(fd) {}
  ~PosixAppendFile() override { ::close(fd_); }
  PosixAppendFile(const PosixAppendFile&) = delete;
  PosixAppendFile& operator=(const PosixAppendFile&) = delete;

  WriteResult Append(const void* data, std::size_t n) override {
    // O_APPEND makes each write land whole at the end of the file, whoever
    // else appends to it. A regular file takes fewer bytes only when it is
    // full or at its size limit; the rest is tried once more so that the
    // system names the reason.
    return WriteAll(
        static_cast<const char*>(data), n,
        [this](const char* bytes, std::size_t left) { return WriteOnce(bytes, left); });
  }

  bool TryLockExclusive() override { return SetLock(fd_, F_WRLCK); }
  void ReleaseExclusive() override { SetLock(fd_, F_RDLCK); }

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

 private:
  // One system write, or what the test seam makes of it.
  WriteResult WriteOnce(const char* data, std::size_t n) {
    std::size_t allowed = n;
    std::optional<WriteResult> injected = InjectedWrite(n);
    if (injected) {
      allowed = std::min(injected->written, n);
    }
    std::size_t written = 0;
    if (allowed > 0) {
      ssize_t result;
      do {
        result = ::write(fd_, data, allowed);
      } while (result < 0 && errno == EINTR);
      if (result < 0) {
        return WriteResult{0, ErrorOf(errno)};
      }
      written = static_cast<std::size_t>(result);
    }
    if (injected) {
      return WriteResult{written, injected->error};
    }
    return WriteResult{written, WriteError::kNone};
  }

  int fd_;
};

// A POSIX configuration file: its bytes, read once.
class PosixProfileFile final : public ProfileFile {
 public:
  explicit PosixProfileFile(std::string bytes) : bytes_(std::move(bytes)) {}
  std::string String(const char* section, const char* key) const override {
    return ProfileString(bytes_, section, key);
  }
  int Int(const char* section, const char* key, int fallback) const override {
    return ProfileInt(bytes_, section, key, fallback);
  }

 private:
  std::string bytes_;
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

// The bytes of a regular file of at most kMaxProfileFileSize bytes; one
// byte more than that is asked for, so that a file that grows is refused.
std::optional<std::string> ReadProfileBytes(const std::string& path) {
  const int fd = OpenRegularFile(path, O_RDONLY);
  if (fd < 0) {
    return std::nullopt;
  }
  std::string bytes;
  struct stat info {};
  if (::fstat(fd, &info) != 0 ||
      static_cast<std::uint64_t>(info.st_size) > kMaxProfileFileSize) {
    ::close(fd);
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
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) {
      break;
    }
    have += static_cast<std::size_t>(got);
  }
  ::close(fd);
  if (have > kMaxProfileFileSize) {
    return std::nullopt;
  }
  bytes.resize(have);
  return bytes;
}

}  // namespace

char PathSeparator() { return '/'; }

std::string ExecutablePath() {
  char buffer[kMaxExecutablePath + 2];
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  if (n <= 0 || static_cast<std::size_t>(n) > kMaxExecutablePath) {
    return {};
  }
  return std::string(buffer, static_cast<std::size_t>(n));
}

std::unique_ptr<ProfileFile> OpenProfileFile(const std::string& path) {
  std::optional<std::string> bytes = ReadProfileBytes(path);
  if (!bytes) {
    return nullptr;
  }
  return std::make_unique<PosixProfileFile>(std::move(*bytes));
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

std::unique_ptr<AppendFile> OpenAppendFile(const std::string& path) {
  // Read access too: the tail of the file is checked before appending.
  const int fd = OpenRegularFile(path, O_RDWR | O_APPEND | O_CREAT);
  if (fd < 0) {
    return nullptr;
  }
  TakeSharedLock(fd);
  return std::make_unique<PosixAppendFile>(fd);
}

}  // namespace moxtrace::platform
