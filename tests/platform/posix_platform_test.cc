// What only the POSIX platform promises beyond the shared interface.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/Platform.h"

namespace moxtrace::platform {
namespace {

// The descriptor open on `path`, or -1.
int FindDescriptor(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    if (std::filesystem::read_symlink(entry.path(), error) == path) {
      return std::stoi(entry.path().filename().string());
    }
  }
  return -1;
}

TEST(PosixPlatform, LogFileIsNotInheritedAndAppends) {
  const std::string log =
      std::filesystem::absolute("posix_cloexec.log").lexically_normal().string();
  std::filesystem::remove(log);
  auto file = OpenAppendFile(log);
  ASSERT_NE(file, nullptr);
  const int fd = FindDescriptor(log);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  EXPECT_NE(::fcntl(fd, F_GETFL) & O_APPEND, 0);
  file.reset();
  std::filesystem::remove(log);
}

TEST(PosixPlatform, PathSeparatorIsSlash) { EXPECT_EQ(PathSeparator(), '/'); }

}  // namespace
}  // namespace moxtrace::platform
