// What only the POSIX platform promises beyond the shared interface.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/Platform.h"

namespace moxtrace::platform {
namespace {

namespace fs = std::filesystem;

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

// The output of a copy of the path probe placed so that its full path has
// `length` characters.
std::string ExecutablePathOfCopyAt(std::size_t length) {
  const fs::path base = fs::absolute("exe_path_copies");
  std::string dir = base.string();
  const std::string name = "/p";
  fs::remove_all(base);
  fs::create_directories(base);
  // Directories of at most 100 characters each, then a name that fills up.
  while (dir.size() + 101 + name.size() < length) {
    dir += "/" + std::string(99, 'd');
    fs::create_directory(dir);
  }
  std::string file = dir + "/" + std::string(length - dir.size() - 1, 'x');
  fs::copy_file(MOXTRACE_EXE_PATH_PROBE, file);
  std::string output;
  if (FILE* pipe = ::popen(("'" + file + "'").c_str(), "r")) {
    char chunk[512];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, pipe)) > 0;) {
      output.append(chunk, n);
    }
    ::pclose(pipe);
  }
  fs::remove_all(base);
  return output;
}

TEST(PosixPlatform, ExecutablePathUpTo255Characters) {
  for (std::size_t length : {200u, 254u, 255u}) {
    const std::string got = ExecutablePathOfCopyAt(length);
    EXPECT_EQ(got.size(), length + 1) << got;  // the path and a line feed
  }
  // A longer path would have to be cut, and a cut path names another file.
  for (std::size_t length : {256u, 257u, 300u, 4000u}) {
    EXPECT_EQ(ExecutablePathOfCopyAt(length), "\n") << length;
  }
}

TEST(PosixPlatform, PathSeparatorIsSlash) { EXPECT_EQ(PathSeparator(), '/'); }

}  // namespace
}  // namespace moxtrace::platform
