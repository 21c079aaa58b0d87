// Locks that another process holds on a log never stop the host: the open
// and every write go on (each wait is bounded; no timing is asserted here,
// the figures come from lock_wait_probe), and a stream that had to go on
// without its lock takes it as soon as the other lock is gone, so that the
// mends of other processes never run beside it.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "ForeignLock.h"
#include "MoxTrace.h"
#include "TraceTestSupport.h"

namespace moxtrace::testing {
namespace {

class ForeignLockTest : public TraceLogTest {
 protected:
  std::string LogPath() const { return (Dir() / "held.log").string(); }
};

TEST_F(ForeignLockTest, OpenAndWritesGoOnThenTheStreamTakesItsLock) {
  WriteModuleConfig(MOX_QOS_MODULE, "held.log");
  ForeignLock other(LogPath());
  ASSERT_TRUE(other.TryExclusive(LockKind::kOpen));

  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "while held %d", i), 1);
  }
  other.Release(LockKind::kOpen);
  // The stream went on without its lock: nothing of it is in the way yet.
  ASSERT_TRUE(other.TryExclusive(LockKind::kOpen));
  other.Release(LockKind::kOpen);

  // Its next append takes the lock first, so that no other stream could now
  // take the exclusive lock and mend the file beside it.
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "after"), 1);
  EXPECT_FALSE(other.TryExclusive(LockKind::kOpen));

  EXPECT_EQ(ReadTraceLines(Dir() / "held.log"),
            (std::vector<std::string>{
                "[12:34:56:789]\twhile held 0\n", "[12:34:56:789]\twhile held 1\n",
                "[12:34:56:789]\twhile held 2\n", "[12:34:56:789]\tafter\n"}));
}

TEST_F(ForeignLockTest, AModuleOpenedAgainWhileTheLockIsHeldGoesOnTheSame) {
  WriteModuleConfig(MOX_QOS_MODULE, "held.log");
  ForeignLock other(LogPath());
  ASSERT_TRUE(other.TryExclusive(LockKind::kOpen));
  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "one"), 1);
  CloseMoxLogFile(MOX_QOS_MODULE);
  // On Linux the close of any descriptor of the file lets go of this
  // process's classic record locks on it, so the lock is taken again there;
  // on Windows it is still held.
  (void)other.TryExclusive(LockKind::kOpen);
  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "two"), 1);
  EXPECT_EQ(ReadTraceLines(Dir() / "held.log").size(), 2u);
}

// The lock_peer program beside the test, run as a process of its own.
class PeerProcess {
 public:
  PeerProcess(int cycles, int records, const fs::path& countFile) {
    const std::string program = (ExecutableDir() / "lock_peer").string();
    const std::string c = std::to_string(cycles);
    const std::string r = std::to_string(records);
    const std::string count = countFile.string();
#if defined(_WIN32)
    std::string command = "\"" + program + ".exe\" " + c + " " + r + " \"" + count + "\"";
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started_ = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                nullptr, nullptr, &startup, &process_) != 0;
#else
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execl(program.c_str(), program.c_str(), c.c_str(), r.c_str(), count.c_str(),
              nullptr);
      ::_exit(127);
    }
    started_ = pid_ > 0;
#endif
  }
  ~PeerProcess() {
#if defined(_WIN32)
    if (started_) {
      ::CloseHandle(process_.hProcess);
      ::CloseHandle(process_.hThread);
    }
#endif
  }
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool Started() const { return started_; }

  // True once the process has ended, with its exit status in `*status`.
  bool Ended(int* status) {
#if defined(_WIN32)
    DWORD code = 0;
    if (::WaitForSingleObject(process_.hProcess, 0) != WAIT_OBJECT_0 ||
        !::GetExitCodeProcess(process_.hProcess, &code)) {
      return false;
    }
    *status = static_cast<int>(code);
    return true;
#else
    int raw = 0;
    if (::waitpid(pid_, &raw, WNOHANG) != pid_) {
      return false;
    }
    *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return true;
#endif
  }

 private:
  bool started_ = false;
#if defined(_WIN32)
  PROCESS_INFORMATION process_{};
#else
  pid_t pid_ = -1;
#endif
};

class ForeignLockBesidePeer : public ForeignLockTest {
 protected:
  void TearDown() override {
    SetEnvironment(trace::kLogKeyVariable, nullptr);
    ForeignLockTest::TearDown();
  }
};

// Before a stream that went on without its lock retried it, another
// process's opens mended "torn" tails under its appends and truncated
// records it had acknowledged.
TEST_F(ForeignLockBesidePeer,
       AnUnlockedStreamLosesNothingToAnotherProcessOpeningAndClosing) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n"
      "[AUDIO_MAIN_MODULE]\ntracemode=open\ntracefilename=held.log\n"
      "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=held.log\n");
  SetEnvironment(trace::kLogKeyVariable, kTestKeyHex);
  // Another program holds a lock on the log while the module opens: the
  // open goes on without the shared lock.
  {
    ForeignLock other(LogPath());
    ASSERT_TRUE(other.TryExclusive(LockKind::kOpen));
    ASSERT_EQ(OpenMoxLogFile(AUDIO_MAIN_MODULE), 0);
  }
  constexpr int kCycles = 300;
  constexpr int kRecords = 5;
  PeerProcess peer(kCycles, kRecords, Dir() / "peer-count.txt");
  ASSERT_TRUE(peer.Started());
  int acknowledged = 0;
  int status = -1;
  for (int i = 0; !peer.Ended(&status); ++i) {
    acknowledged += MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "a %d %s", i,
                           std::string(static_cast<std::size_t>(i % 700), 'a').c_str());
  }
  ASSERT_EQ(status, 0);
  long peerAcknowledged = -1;
  std::ifstream(Dir() / "peer-count.txt") >> peerAcknowledged;
  EXPECT_EQ(peerAcknowledged, kCycles * kRecords);
  CloseMoxLogFile(AUDIO_MAIN_MODULE);

  // Every acknowledged record is there, each writer's in its order.
  int ours = 0;
  long theirs = 0;
  for (const std::string& line : ReadTraceLines(Dir() / "held.log")) {
    std::istringstream words(line.substr(15));
    std::string tag;
    words >> tag;
    if (tag == "a") {
      int i = -1;
      words >> i;
      ASSERT_EQ(i, ours) << "a record was lost";
      ++ours;
    } else {
      ASSERT_EQ(tag, "p") << line;
      ++theirs;
    }
  }
  EXPECT_EQ(ours, acknowledged);
  EXPECT_EQ(theirs, peerAcknowledged);
}

#if defined(_WIN32)
// Looks, from inside each write of a log, whether the byte that records are
// written under is free for another handle.
class RecordByteProbe final : public platform::WriteFaults {
 public:
  explicit RecordByteProbe(ForeignLock& other) : other_(other) {}
  std::optional<platform::WriteResult> Next(std::size_t /*n*/) override {
    free = other_.TryExclusive(LockKind::kRecord);
    if (*free) {
      other_.Release(LockKind::kRecord);
    }
    return std::nullopt;
  }
  std::optional<bool> free;

 private:
  ForeignLock& other_;
};

TEST_F(ForeignLockTest, RecordsGoOnWhileTheRecordByteIsHeldAndTakeItOnceItIsFree) {
  WriteModuleConfig(MOX_QOS_MODULE, "held.log");
  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  ForeignLock other(LogPath());
  ASSERT_TRUE(other.TryExclusive(LockKind::kRecord));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "while held %d", i), 1);
  }
  other.Release(LockKind::kRecord);

  // After a wait that ran out the stream only tries without waiting, but a
  // free byte is taken at once.
  RecordByteProbe probe(other);
  platform::SetWriteFaultsForTesting(&probe);
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "after"), 1);
  platform::SetWriteFaultsForTesting(nullptr);
  ASSERT_TRUE(probe.free.has_value());
  EXPECT_FALSE(*probe.free) << "the record was written without the lock";
  EXPECT_EQ(ReadTraceLines(Dir() / "held.log").size(), 6u);
}
#endif

}  // namespace
}  // namespace moxtrace::testing
