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

TEST(PosixPlatform, StreamsShareTheFileLockAndExcludeEachOther) {
  const std::string log = fs::absolute("posix_lock.log").string();
  fs::remove(log);
  auto first = OpenAppendFile(log);
  auto second = OpenAppendFile(log);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  // Two streams of one process exclude each other, as two processes do.
  EXPECT_FALSE(first->TryLockExclusive());
  second.reset();
  ASSERT_TRUE(first->TryLockExclusive());
  // While it holds the file alone, a lock of another kind is refused too.
  const int other = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
  struct flock probe {};
  probe.l_type = F_RDLCK;
  probe.l_whence = SEEK_SET;
  EXPECT_NE(::fcntl(other, F_OFD_SETLK, &probe), 0);
  first->ReleaseExclusive();
  EXPECT_EQ(::fcntl(other, F_OFD_SETLK, &probe), 0);
  ::close(other);
  first.reset();
  fs::remove(log);
}

TEST(PosixPlatform, OpenWaitsForTheSharedLockOnlyAboutASecond) {
  // Another holder of an exclusive lock that never lets go: the stream
  // opens without the shared lock, and never takes the exclusive one.
  const std::string log = fs::absolute("posix_held.log").string();
  fs::remove(log);
  const int holder = ::open(log.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(holder, F_OFD_SETLK, &lock), 0);
  auto stream = OpenAppendFile(log);
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(stream->TryLockExclusive());
  EXPECT_EQ(stream->Append("abc", 3).written, 3u);
  stream.reset();
  ::close(holder);
  fs::remove(log);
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

// Whole at any length the system runs a program from: a cut path would
// name another directory.
TEST(PosixPlatform, ExecutablePathIsWhole) {
  for (std::size_t length : {200u, 255u, 256u, 300u, 4000u}) {
    const std::string got = ExecutablePathOfCopyAt(length);
    EXPECT_EQ(got.size(), length + 1) << got;  // the path and a line feed
  }
}

TEST(PosixPlatform, PathSeparatorIsSlash) { EXPECT_EQ(PathSeparator(), '/'); }

}  // namespace
}  // namespace moxtrace::platform
