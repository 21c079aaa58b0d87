// The POSIX implementation of the platform services. The profile functions
// read the file afresh on every call and apply the Win32 rules to its text.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "platform/Platform.h"
#include "platform/SystemClock.h"
#include "platform/posix/ProfileParser.h"

namespace moxtrace::platform {
namespace {

class PosixAppendFile final : public AppendFile {
 public:
  explicit PosixAppendFile(int fd) : fd_(fd) {}
  ~PosixAppendFile() override { ::close(fd_); }
  PosixAppendFile(const PosixAppendFile&) = delete;
  PosixAppendFile& operator=(const PosixAppendFile&) = delete;

  void Append(const void* data, std::size_t n) override {
    // O_APPEND makes each write land whole at the end of the file, whoever
    // else appends to it. Retry only an interrupted write.
    ssize_t written;
    do {
      written = ::write(fd_, data, n);
    } while (written < 0 && errno == EINTR);
  }

 private:
  int fd_;
};

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::nullopt;
  }
  return std::string(std::istreambuf_iterator<char>(in), {});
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

std::string ReadProfileString(const char* section, const char* key,
                              const std::string& file) {
  std::optional<std::string> bytes = ReadWholeFile(file);
  return bytes ? ProfileString(*bytes, section, key) : std::string();
}

int ReadProfileInt(const char* section, const char* key, int fallback,
                   const std::string& file) {
  std::optional<std::string> bytes = ReadWholeFile(file);
  return bytes ? ProfileInt(*bytes, section, key, fallback) : fallback;
}

void MakeDirectory(const std::string& path) { ::mkdir(path.c_str(), 0777); }

LocalTime SystemLocalTime() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  tm local{};
  ::localtime_r(&now.tv_sec, &local);
  return LocalTime{local.tm_hour, local.tm_min, local.tm_sec,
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
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    return nullptr;
  }
  return std::make_unique<PosixAppendFile>(fd);
}

}  // namespace moxtrace::platform
