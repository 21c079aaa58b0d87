// Positional reads with pread(2), and reads and writes around a stream's
// buffer.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/StreamFiles.h"

namespace moxtrace::platform {

// A POSIX file may be renamed or removed whatever holds it open.
std::FILE* OpenSharedForReading(const std::string& path) {
  return std::fopen(path.c_str(), "rb");
}

std::FILE* CreateForWriting(const std::string& path) {
  return std::fopen(path.c_str(), "wb");
}

// O_TMPFILE makes the file without a name at all; where the file system
// lacks it, mkstemp's exclusive create (O_EXCL, never through a link) in a
// private name, unlinked at once.
std::FILE* OpenPrivateCopy(const std::string& bytes) {
  const char* folder = std::getenv("TMPDIR");
  const std::string dir = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::string name = dir + "/moxlog-ring-XXXXXX";
    fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
      return nullptr;
    }
    (void)::unlink(name.c_str());
  }
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t wrote = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) {
      continue;
    }
    if (wrote <= 0) {
      const int reason = wrote < 0 ? errno : ENOSPC;
      (void)::close(fd);
      errno = reason;
      return nullptr;
    }
    done += static_cast<std::size_t>(wrote);
  }
  std::FILE* file = ::lseek(fd, 0, SEEK_SET) == 0 ? ::fdopen(fd, "rb") : nullptr;
  if (file == nullptr) {
    const int reason = errno;
    (void)::close(fd);
    errno = reason;
  }
  return file;
}

bool CanReadAt(std::FILE* file) {
  // Offsets of the stream are offsets of the file only when it is read from
  // its start: standard input may have been read partly by someone else.
  struct stat status {};
  const int fd = ::fileno(file);
  return ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) &&
         ::lseek(fd, 0, SEEK_CUR) == 0;
}

uint64_t FileSize(std::FILE* file) {
  struct stat status {};
  return ::fstat(::fileno(file), &status) == 0 ? static_cast<uint64_t>(status.st_size)
                                               : 0;
}

long long ReadAt(std::FILE* file, uint64_t offset, void* buffer, std::size_t n) {
  const int fd = ::fileno(file);
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got =
        ::pread(fd, bytes + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return -1;
    }
    if (got == 0) {
      break;  // the end of the file, for now
    }
    done += static_cast<std::size_t>(got);
  }
  return static_cast<long long>(done);
}

long long ReadSome(std::FILE* file, void* buffer, std::size_t n) {
  for (;;) {
    const ssize_t got = ::read(::fileno(file), buffer, n);
    if (got < 0 && errno == EINTR) {
      continue;
    }
    return got;
  }
}

bool SeekTo(std::FILE* file, uint64_t offset) {
  return ::fseeko(file, static_cast<off_t>(offset), SEEK_SET) == 0;
}

void WriteAround(std::FILE* out, const char* data, std::size_t n) {
  constexpr std::size_t kAroundFrom = std::size_t{64} * 1024;
  if (n >= kAroundFrom && std::fflush(out) == 0) {
    const int fd = ::fileno(out);
    while (n > 0) {
      const ssize_t put = ::write(fd, data, n);
      if (put < 0 && errno == EINTR) {
        continue;
      }
      if (put <= 0) {
        break;
      }
      data += put;
      n -= static_cast<std::size_t>(put);
    }
  }
  if (n > 0) {
    (void)std::fwrite(data, 1, n, out);
  }
}

}  // namespace moxtrace::platform
