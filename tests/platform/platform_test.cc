// The platform services against the real system: files, directories, the
// profile functions and the clocks.
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/FileShare.h"
#include "platform/Mutex.h"
#include "platform/ProfileCases.h"
#include "platform/ProfileParser.h"
#include "trace/TestEnvironment.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace moxtrace::platform {
namespace {

// What the library hands out for the table's answer: on Windows a file
// without a byte order mark is read in the system's code page, and its
// values come out as UTF-8.
std::string AsHandedOut(const std::string& text, const std::string& answer) {
#ifdef _WIN32
  if (!HasByteOrderMark(text) && !answer.empty()) {
    wchar_t wide[512] = {};
    const int n = ::MultiByteToWideChar(CP_ACP, 0, answer.data(),
                                        static_cast<int>(answer.size()), wide, 512);
    char utf8[2048] = {};
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, wide, n, utf8, 2048, nullptr, nullptr);
    return std::string(utf8, static_cast<std::size_t>(bytes));
  }
#else
  (void)text;
#endif
  return answer;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// A scratch directory beside the test program, emptied of what a test made.
class PlatformTest : public testing::Test {
 protected:
  void SetUp() override {
    const std::string exe = ExecutablePath();
    ASSERT_FALSE(exe.empty());
    dir_ = exe.substr(0, exe.rfind(PathSeparator()) + 1);
  }
  void TearDown() override {
    for (const std::string& f : made_) {
      std::filesystem::remove_all(f);
    }
  }
  std::string Path(const std::string& name) {
    made_.push_back(dir_ + name);
    return made_.back();
  }

  std::string dir_;
  std::vector<std::string> made_;
};

TEST_F(PlatformTest, ExecutablePathNamesThisProgram) {
  const std::string exe = ExecutablePath();
  const std::string name = exe.substr(exe.rfind(PathSeparator()) + 1);
  EXPECT_TRUE(name == "platform_test" || name == "platform_test.exe") << exe;
  EXPECT_LE(exe.size(), kMaxExecutablePath);
}

TEST_F(PlatformTest, ProfileFunctionsReadFilesLikeTheTable) {
  const std::string ini = Path("cases.ini");
  for (const auto& c : test::kProfileCases) {
    SCOPED_TRACE(c.what);
    WriteFile(ini, c.text);
    EXPECT_EQ(ReadProfileString(c.section.c_str(), c.key.c_str(), ini),
              AsHandedOut(c.text, c.string));
    EXPECT_EQ(ReadProfileInt(c.section.c_str(), c.key.c_str(), 4, ini), c.integer);
  }
}

TEST_F(PlatformTest, ProfileFileIsReadAfreshEachTime) {
  const std::string ini = Path("afresh.ini");
  for (int i = 0; i < 20; ++i) {
    WriteFile(ini, "[s]\nk=" + std::to_string(i % 10) + "\n");
    ASSERT_EQ(ReadProfileInt("s", "k", -1, ini), i % 10);
    ASSERT_EQ(ReadProfileString("s", "k", ini), std::to_string(i % 10));
  }
}

TEST_F(PlatformTest, MissingProfileFileGivesDefaults) {
  const std::string ini = Path("missing.ini");
  EXPECT_EQ(ReadProfileString("s", "k", ini), "");
  EXPECT_EQ(ReadProfileInt("s", "k", 4, ini), 4);
}

TEST_F(PlatformTest, MakeDirectoryCreatesOneLevelOnly) {
  const std::string parent = Path("mkdir_parent");
  const std::string child = parent + PathSeparator() + "child";
  const std::string probe = child + PathSeparator() + "file";
  std::filesystem::remove_all(parent);

  MakeDirectory(child);  // parent missing: nothing happens
  EXPECT_EQ(OpenAppendFile(probe), nullptr);
  MakeDirectory(parent);
  MakeDirectory(parent);  // exists already: ignored
  MakeDirectory(child);
  EXPECT_NE(OpenAppendFile(probe), nullptr);
}

TEST_F(PlatformTest, AppendFileCreatesAndAppendsBinary) {
  const std::string log = Path("append.log");
  std::filesystem::remove(log);
  const std::string first("one\r\n\0\n", 7);
  {
    auto file = OpenAppendFile(log);
    ASSERT_NE(file, nullptr);
    file->Append(first.data(), first.size());
    EXPECT_EQ(ReadFile(log), first);  // on disk before the file is closed
  }
  auto again = OpenAppendFile(log);
  ASSERT_NE(again, nullptr);
  again->Append("two\n", 4);
  EXPECT_EQ(ReadFile(log), first + "two\n");
}

TEST_F(PlatformTest, AppendFileFailsWhereNoFileCanBe) {
  EXPECT_EQ(OpenAppendFile(dir_ + "no_such_dir" + PathSeparator() + "x.log"), nullptr);
  EXPECT_EQ(OpenAppendFile(""), nullptr);
}

// Two modules may share a log file, each through its own handle: every
// record goes to the end of the file, after the other handle's records.
TEST_F(PlatformTest, TwoHandlesOnOneFileAppendInTurn) {
  const std::string log = Path("turns.log");
  std::filesystem::remove(log);
  auto first = OpenAppendFile(log);
  auto second = OpenAppendFile(log);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  first->Append("1a", 2);
  second->Append("2a", 2);
  first->Append("1b", 2);
  second->Append("2b", 2);
  EXPECT_EQ(ReadFile(log), "1a2a1b2b");
}

// Two writers on one file, each through its own handle, from two threads:
// every record lands whole and none overwrites another.
TEST_F(PlatformTest, ConcurrentAppendsKeepRecordsWhole) {
  const std::string log = Path("shared.log");
  std::filesystem::remove(log);
  constexpr std::size_t kRecord = 1044;  // the largest log record
  constexpr int kRecords = 300;
  auto writer = [&](char tag) {
    auto file = OpenAppendFile(log);
    ASSERT_NE(file, nullptr);
    std::string record(kRecord, tag);
    for (int i = 0; i < kRecords; ++i) {
      (void)std::snprintf(&record[1], 8, "%06d", i);
      file->Append(record.data(), record.size());
    }
  };
  std::thread a(writer, 'a');
  std::thread b(writer, 'b');
  a.join();
  b.join();

  const std::string bytes = ReadFile(log);
  ASSERT_EQ(bytes.size(), 2 * static_cast<std::size_t>(kRecords) * kRecord);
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
}

// A thread that ends holding the turn of a file's streams (which no code of
// the library does; a host's thread may be ended anywhere): the next append
// takes the turn over at once, and the turn records it.
TEST_F(PlatformTest, AnAppendTakesOverTheTurnOfAThreadThatEnded) {
  const std::string log = Path("ended.log");
  std::filesystem::remove(log);
  auto first = OpenAppendFile(log);
  auto second = OpenAppendFile(log);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  const FileShareRef share = FileShareRef::Acquire(first->Identity());
  ASSERT_TRUE(share);
  std::thread([&share] { (void)share->appends.Lock(); }).join();
  EXPECT_EQ(second->Append("after", 5).written, 5u);
  EXPECT_EQ(ReadFile(log), "after");
  ASSERT_TRUE(share->appends.TryLock());
  EXPECT_EQ(share->appends.LostHolders(), 1u);
  share->appends.Unlock();
}

// The in-process lock: a wait lasts while the holder lives, a holder whose
// thread ended is taken over (by a wait or a try) and counted.
TEST(PlatformMutex, WaitsForALiveHolderAndTakesOverFromAnEndedOne) {
  ASSERT_FALSE(ProcessEnding());  // which would make every busy lock refuse
  Mutex mutex;
  std::thread([&mutex] { (void)mutex.Lock(); }).join();
  EXPECT_EQ(mutex.Lock(), LockResult::kHeldAfterLoss);
  EXPECT_EQ(mutex.LostHolders(), 1u);
  mutex.Unlock();
  EXPECT_EQ(mutex.Lock(), LockResult::kHeld);
  mutex.Unlock();
  std::thread([&mutex] { (void)mutex.Lock(); }).join();
  EXPECT_TRUE(mutex.TryLock());
  EXPECT_EQ(mutex.LostHolders(), 2u);

  // Held by this live thread: the waiter gets the lock only once it is let
  // go. (A grace period, not a measurement: it must not get it meanwhile.)
  std::atomic<bool> released{false};
  std::atomic<bool> acquired{false};
  std::thread waiter([&] {
    EXPECT_EQ(mutex.Lock(), LockResult::kHeld);
    EXPECT_TRUE(released.load());
    acquired = true;
    mutex.Unlock();
  });
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
  while (std::chrono::steady_clock::now() < until) {
    EXPECT_FALSE(acquired.load());
    std::this_thread::yield();
  }
  released = true;
  mutex.Unlock();
  waiter.join();
  EXPECT_TRUE(acquired.load());
  EXPECT_EQ(mutex.LostHolders(), 2u);
}

TEST(PlatformClock, LocalTimeFollowsTheSystemClock) {
  const std::time_t before = std::time(nullptr);
  const LocalTime now = CurrentLocalTime();
  const std::time_t after = std::time(nullptr);
  EXPECT_GE(now.hour, 0);
  EXPECT_LE(now.hour, 23);
  EXPECT_GE(now.minute, 0);
  EXPECT_LE(now.minute, 59);
  EXPECT_GE(now.second, 0);
  EXPECT_LE(now.second, 60);
  EXPECT_GE(now.millisecond, 0);
  EXPECT_LE(now.millisecond, 999);
  // The same time of day as the C runtime's local time. std::time may run
  // on a coarser clock that lags by a tick, so a second either side counts.
  auto secondOfDay = [](std::time_t t) {
    const std::tm* local = std::localtime(&t);
    return local->tm_hour * 3600 + local->tm_min * 60 + local->tm_sec;
  };
  const int got = now.hour * 3600 + now.minute * 60 + now.second;
  const int lo = secondOfDay(before);
  const int span = (secondOfDay(after) - lo + 86400) % 86400;
  const int offset = (got - lo + 1 + 86400) % 86400;  // 0 is a second early
  EXPECT_LE(offset, span + 2) << got << " against " << lo << " + " << span;
}

TEST(PlatformClock, TickCountMovesForward) {
  const uint32_t first = TickCount();
  uint32_t later = first;
  for (int i = 0; i < 1000 && later == first; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    later = TickCount();
  }
  // Unsigned difference: correct across one wrap of the counter.
  EXPECT_GT(later - first, 0u);
  EXPECT_LT(later - first, 60000u);
}

class FixedClock final : public Clock {
 public:
  LocalTime Now() const override { return {23, 59, 58, 999}; }
  uint32_t Ticks() const override { return 0xFFFFFFF0u; }
};

TEST(PlatformClock, TestClockStandsInUntilRemoved) {
  FixedClock fixed;
  LocalTime now;
  uint32_t ticks = 0;
  {
    const trace::TestEnvironment environment(&fixed);
    now = CurrentLocalTime();
    ticks = TickCount();
  }
  EXPECT_EQ(now.hour, 23);
  EXPECT_EQ(now.millisecond, 999);
  EXPECT_EQ(ticks, 0xFFFFFFF0u);
  EXPECT_NE(TickCount(), 0xFFFFFFF0u);
}

}  // namespace
}  // namespace moxtrace::platform
