// Locks that another process holds on a log never stop the host: the open
// and every write go on (each wait is bounded; no timing is asserted here,
// the figures come from lock_wait_probe), and a stream that had to go on
// without its lock takes it as soon as the other lock is gone, so that the
// mends of other processes never run beside it.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <map>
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
#include "trace/Rotation.h"
#include "trace/RotationPolicy.h"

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

// The numbered records "<tag> <i> ..." of the files of a rotated log, oldest
// first; the counts of each tag, each checked to come once and in order,
// and the rotation sequences found.
struct RotatedLog {
  std::map<char, int> counts;
  std::vector<std::uint64_t> sequences;
};

RotatedLog ReadRotatedLog(const std::string& path) {
  RotatedLog log;
  for (int n = trace::kMaxKeep; n >= 0; --n) {
    const std::string file = n == 0 ? path : trace::RotatedPath(path, n);
    if (!fs::exists(file)) {
      continue;
    }
    for (const std::string& line : ReadTraceLines(file)) {
      const std::string message = line.substr(15);
      if (message.rfind("MoxTrace: rotation ", 0) == 0) {
        log.sequences.push_back(std::stoull(message.substr(19)));
        continue;
      }
      std::istringstream words(message);
      char tag = 0;
      long i = -1;
      words >> tag >> i;
      if (tag == 'p') {  // the peer numbers cycle and record
        long record = -1;
        words >> record;
        i = i * 1000 + record;
        EXPECT_GT(i, log.counts[tag] - 1) << "a peer record twice: " << line;
        log.counts[tag] = static_cast<int>(i) + 1;
        continue;
      }
      EXPECT_EQ(i, log.counts[tag]) << "a record lost or twice: " << line;
      ++log.counts[tag];
    }
  }
  return log;
}

// Two processes write one capped file (the peer opening and closing it
// again and again, so that its streams start at every point of a
// rotation): the file is rotated once each time, and no record is lost or
// there twice.
TEST_F(ForeignLockBesidePeer, TwoProcessesRotateASharedFileOnce) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\ntracemaxsize=64\ntracekeep=9\n"
      "[AUDIO_MAIN_MODULE]\ntracemode=open\ntracefilename=held.log\n"
      "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=held.log\n");
  SetEnvironment(trace::kLogKeyVariable, kTestKeyHex);
  ASSERT_EQ(OpenMoxLogFile(AUDIO_MAIN_MODULE), 0);
  constexpr int kCycles = 300;
  constexpr int kRecords = 5;
  PeerProcess peer(kCycles, kRecords, Dir() / "peer-count.txt");
  ASSERT_TRUE(peer.Started());
  // At most about 330 KiB of ours and 25 KiB of the peer's: everything
  // fits in the ten files, so nothing may be missing.
  constexpr int kMost = 1500;
  int written = 0;
  int status = -1;
  const std::string padding(180, 'a');
  while (!peer.Ended(&status)) {
    if (written < kMost) {
      ASSERT_EQ(MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "a %d %s", written,
                       padding.c_str()),
                1);
      ++written;
    }
  }
  for (; written < kMost; ++written) {
    ASSERT_EQ(
        MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "a %d %s", written, padding.c_str()),
        1);
  }
  ASSERT_EQ(status, 0);
  CloseMoxLogFile(AUDIO_MAIN_MODULE);

  const RotatedLog log = ReadRotatedLog(LogPath());
  EXPECT_EQ(log.counts.at('a'), kMost);
  EXPECT_EQ(log.counts.at('p'), (kCycles - 1) * 1000 + kRecords);
  ASSERT_GE(log.sequences.size(), 4u);
  for (std::size_t i = 0; i < log.sequences.size(); ++i) {
    EXPECT_EQ(log.sequences[i], i + 1) << "a rotation made twice or skipped";
  }
}

#if defined(_WIN32)
// A handle of another program without share-delete stands in the way of
// the rename: the rotation waits, nothing is lost and nothing said, and it
// is made once the handle is closed.
TEST_F(ForeignLockTest, ARotationWaitsForAHandleWithoutShareDelete) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[AUDIO_MAIN_MODULE]\ntracemode=open\n"
      "tracefilename=held.log\ntracemaxsize=64\n");
  ASSERT_EQ(OpenMoxLogFile(AUDIO_MAIN_MODULE), 0);
  const std::string padding(180, 'a');
  int written = 0;
  {
    ForeignLock other(LogPath());  // opened without FILE_SHARE_DELETE
    for (; written < 700; ++written) {
      ASSERT_EQ(MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "a %d %s", written,
                       padding.c_str()),
                1);
    }
    EXPECT_FALSE(fs::exists(trace::RotatedPath(LogPath(), 1)));
  }
  for (; written < 800; ++written) {
    ASSERT_EQ(
        MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "a %d %s", written, padding.c_str()),
        1);
  }
  CloseMoxLogFile(AUDIO_MAIN_MODULE);
  EXPECT_TRUE(fs::exists(trace::RotatedPath(LogPath(), 1)));
  const RotatedLog log = ReadRotatedLog(LogPath());
  EXPECT_EQ(log.counts.at('a'), 800);
  EXPECT_EQ(log.sequences, std::vector<std::uint64_t>{1});
}
#endif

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
