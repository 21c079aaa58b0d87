// What only the POSIX platform promises beyond the shared interface.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "platform/Platform.h"

namespace moxtrace::platform {
namespace {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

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

// Two writers on one file, each through its own handle, from two threads:
// O_APPEND lands every record whole and none overwrites another. (Windows
// promises the same for append-only handles, but Wine does not keep it.)
TEST(PosixPlatform, ConcurrentAppendsKeepRecordsWhole) {
  const std::string log = "posix_shared.log";
  std::filesystem::remove(log);
  constexpr std::size_t kRecord = 1044;  // the largest log record
  constexpr int kRecords = 300;
  auto writer = [&](char tag) {
    auto file = OpenAppendFile(log);
    ASSERT_NE(file, nullptr);
    std::string record(kRecord, tag);
    for (int i = 0; i < kRecords; ++i) {
      std::snprintf(&record[1], 8, "%06d", i);
      file->Append(record.data(), record.size());
    }
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();

  const std::string bytes = ReadFile(log);
  ASSERT_EQ(bytes.size(), 2 * kRecords * kRecord);
  int next[2] = {0, 0};
  for (std::size_t at = 0; at < bytes.size(); at += kRecord) {
    const char tag = bytes[at];
    ASSERT_TRUE(tag == 'a' || tag == 'b') << "at " << at;
    int& expected = next[tag - 'a'];
    ASSERT_EQ(std::atoi(bytes.substr(at + 1, 6).c_str()), expected) << "at " << at;
    ASSERT_EQ(bytes.substr(at + 8, kRecord - 8), std::string(kRecord - 8, tag))
        << "at " << at;
    ++expected;
  }
  EXPECT_EQ(next[0], kRecords);
  EXPECT_EQ(next[1], kRecords);
  std::filesystem::remove(log);
}

TEST(PosixPlatform, PathSeparatorIsSlash) { EXPECT_EQ(PathSeparator(), '/'); }

}  // namespace
}  // namespace moxtrace::platform
