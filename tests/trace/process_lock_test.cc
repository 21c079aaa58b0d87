// The locks with real processes on Linux: a process killed while one of its
// streams is part-way through a record leaves nothing of its own after that
// record; and a log that may be written but not read is appended to by a
// user that cannot read it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "platform/Platform.h"
#include "trace/LogRecord.h"

namespace moxtrace::testing {
namespace {

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

class ProcessLock : public TraceLogTest {
 protected:
  void TearDown() override {
    environment_.SetWriteFaults(nullptr);
    TraceLogTest::TearDown();
  }

  void WriteSharedConfig() const {
    WriteConfig(
        "[GLOBALINFO]\nTraceFileRoot=$ROOT\n"
        "[AUDIO_MAIN_MODULE]\ntracemode=open\ntracefilename=shared.log\n"
        "[AUDIO_ENGINE_MODULE]\ntracemode=open\ntracefilename=shared.log\n");
  }
};

// A kill in the worst place: one stream's record is part-way in the file
// (its first part written, the rest not yet) and another stream of the
// process is trying to append. The seam stops the first write after its
// part, gives the other stream ample time to finish its record (a grace
// period, not a measurement), and then kills the process.
class TornThenKilled final : public platform::WriteFaults {
 public:
  explicit TornThenKilled(std::thread::id victim) : victim_(victim) {}
  std::optional<platform::WriteResult> Next(std::size_t n) override {
    if (std::this_thread::get_id() != victim_) {
      return std::nullopt;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (!torn_) {
      torn_ = true;
      return platform::WriteResult{n / 2, platform::WriteError::kNone};
    }
    started_ = true;
    changed_.notify_all();
    changed_.wait_for(lock, std::chrono::milliseconds(300),
                      [this] { return otherDone_; });
    (void)::raise(SIGKILL);
    return std::nullopt;
  }
  void WaitUntilTorn() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return started_; });
  }
  void OtherDone() {
    const std::lock_guard<std::mutex> lock(mutex_);
    otherDone_ = true;
    changed_.notify_all();
  }

 private:
  std::thread::id victim_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool torn_ = false;
  bool started_ = false;
  bool otherDone_ = false;
};

TEST_F(ProcessLock, AKillTearsOneRecordAndLeavesNothingOfTheProcessAfterIt) {
  WriteSharedConfig();
  const pid_t child = ::fork();
  if (child == 0) {
    // In the child: two modules on one file, a few whole records each.
    if (OpenMoxLogFile(AUDIO_MAIN_MODULE) != 0 ||
        OpenMoxLogFile(AUDIO_ENGINE_MODULE) != 0) {
      ::_exit(1);
    }
    for (int i = 0; i < 3; ++i) {
      MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "main %d", i);
      MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO, "engine %d", i);
    }
    std::atomic<bool> go{false};
    std::thread victim([&go] {
      while (!go.load()) {
        std::this_thread::yield();
      }
      MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "torn %s",
             std::string(600, 't').c_str());
    });
    TornThenKilled seam(victim.get_id());
    environment_.SetWriteFaults(&seam);
    go.store(true);
    seam.WaitUntilTorn();
    MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO, "must not follow the torn record");
    seam.OtherDone();
    victim.join();
    ::_exit(2);  // not reached: the seam kills the process
  }
  ASSERT_GT(child, 0);
  const int status = WaitFor(child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  // The framing reaches the torn record, which the end of the file cuts.
  const std::string bytes = ReadFileBytes(Dir() / "shared.log");
  std::size_t offset = 0;
  int whole = 0;
  for (;;) {
    std::string line;
    std::size_t next = 0;
    const trace::RecordStatus read =
        trace::ReadRecord(bytes, offset, kTestKey, &line, &next);
    if (read != trace::RecordStatus::kOk) {
      EXPECT_EQ(read, trace::RecordStatus::kTruncated) << "at offset " << offset;
      break;
    }
    ++whole;
    offset = next;
  }
  EXPECT_EQ(whole, 6);
  // And no record of the process begins anywhere in the torn one's bytes.
  for (std::size_t at = offset + 1; at < bytes.size(); ++at) {
    std::string line;
    std::size_t next = 0;
    ASSERT_NE(trace::ReadRecord(bytes, at, kTestKey, &line, &next),
              trace::RecordStatus::kOk)
        << "a record follows the torn one at offset " << at << ": " << line;
  }
}

// A log of mode 222 that this user may append to but not read. Run by root
// (as CI is), the module is opened by a child that has become "nobody".
TEST_F(ProcessLock, ALogThatMayBeWrittenButNotReadIsAppendedToAndLeftAlone) {
  WriteModuleConfig(MOX_QOS_MODULE, "write-only.log");
  // A torn record at its end, which a stream that cannot read must leave.
  std::string before;
  {
    uint8_t record[trace::kMaxRecordSize];
    const std::string line = "[01:02:03:004]\tfrom before\n";
    const std::size_t size =
        trace::EncodeRecord(line.data(), line.size(), kTestKey, record);
    before.assign(reinterpret_cast<const char*>(record), size);
    before += before.substr(0, 9);
  }
  std::ofstream(Dir() / "write-only.log", std::ios::binary) << before;
  ASSERT_EQ(::chmod((Dir() / "write-only.log").c_str(), 0222), 0);
  const passwd* nobody = ::getpwnam("nobody");
  if (::geteuid() == 0 && nobody == nullptr) {
    GTEST_SKIP() << "no user nobody to drop to";
  }

  const pid_t child = ::fork();
  if (child == 0) {
    if (::geteuid() == 0 &&
        (::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)) {
      ::_exit(10);
    }
    (void)::prctl(PR_SET_DUMPABLE, 1);  // keeps /proc/self/exe readable
    if (::access((Dir() / "write-only.log").c_str(), R_OK) == 0) {
      ::_exit(11);  // the file is readable after all: nothing to show
    }
    if (OpenMoxLogFile(MOX_QOS_MODULE) != 0) {
      ::_exit(12);
    }
    for (int i = 0; i < 3; ++i) {
      if (MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "appended %d", i) != 1) {
        ::_exit(13);
      }
    }
    CloseMoxLogFile(MOX_QOS_MODULE);
    ::_exit(0);
  }
  ASSERT_GT(child, 0);
  const int status = WaitFor(child);
  ASSERT_TRUE(WIFEXITED(status)) << status;
  if (WEXITSTATUS(status) == 10 || WEXITSTATUS(status) == 12) {
    // A build tree that "nobody" cannot reach (its configuration) proves
    // nothing either way.
    ASSERT_EQ(::access(ConfigPath().c_str(), F_OK), 0);
  }
  ASSERT_EQ(WEXITSTATUS(status), 0) << "10: no setuid, 11: readable, 12: open, 13: write";

  ::chmod((Dir() / "write-only.log").c_str(), 0644);
  const std::string after = ReadFileBytes(Dir() / "write-only.log");
  ASSERT_GT(after.size(), before.size());
  EXPECT_EQ(after.substr(0, before.size()), before) << "the tail was touched";
  const std::string appended = after.substr(before.size());
  std::vector<std::string> lines;
  for (std::size_t offset = 0; offset < appended.size();) {
    std::string line;
    std::size_t next = 0;
    ASSERT_EQ(trace::ReadRecord(appended, offset, kTestKey, &line, &next),
              trace::RecordStatus::kOk);
    lines.push_back(line);
    offset = next;
  }
  EXPECT_EQ(lines, (std::vector<std::string>{"[12:34:56:789]\tappended 0\n",
                                             "[12:34:56:789]\tappended 1\n",
                                             "[12:34:56:789]\tappended 2\n"}));
}

}  // namespace
}  // namespace moxtrace::testing
