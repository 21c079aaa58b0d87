// Locks that another process holds on a log never stop the host: the open
// and every write go on (each wait is bounded; no timing is asserted here,
// the figures come from lock_wait_probe), and a stream that had to go on
// without its lock takes it as soon as the other lock is gone, so that the
// mends of other processes never run beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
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
#include "platform/FileShare.h"
#include "platform/LockWaits.h"
#include "platform/Mutex.h"
#include "platform/Platform.h"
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
  PeerProcess(int cycles, int records, const fs::path& countFile)
      : PeerProcess(
            {std::to_string(cycles), std::to_string(records), countFile.string()}) {}
  explicit PeerProcess(const std::vector<std::string>& arguments) {
    const std::string program = (ExecutableDir() / "lock_peer").string();
#if defined(_WIN32)
    std::string command = "\"" + program + ".exe\"";
    for (const std::string& argument : arguments) {
      command += " \"" + argument + "\"";
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    started_ = ::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0,
                                nullptr, nullptr, &startup, &process_) != 0;
#else
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) {
      argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::execv(program.c_str(), argv.data());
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

  // Waits for the process to end; its exit status.
  int Wait() {
#if defined(_WIN32)
    ::WaitForSingleObject(process_.hProcess, INFINITE);
#else
    int raw = 0;
    if (::waitpid(pid_, &raw, 0) == pid_) {
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }
#endif
    int status = -1;
    return Ended(&status) ? status : status_;
  }

 private:
  bool started_ = false;
  int status_ = -1;
#if defined(_WIN32)
  PROCESS_INFORMATION process_{};
#else
  pid_t pid_ = -1;
#endif
};

// How many records each module of each process writes in the tests of
// processes writing at once: small in the suite; the full size is
//   MOXTRACE_SHARED_RECORDS=40000 ctest --preset mingw -R ForeignLockBesidePeer
int SharedRecords(int fallback) {
  const char* value = std::getenv("MOXTRACE_SHARED_RECORDS");
  return value != nullptr && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

long ReadCount(const fs::path& path) {
  long count = -1;
  std::ifstream(path) >> count;
  return count;
}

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
  // Its next append takes the lock, before the other process is there: an
  // append made before then, while the other's open holds the exclusive lock
  // for its tail check, is one that its mend may meet.
  ASSERT_EQ(MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "a 0 "), 1);
  {
    ForeignLock other(LogPath());
    EXPECT_FALSE(other.TryExclusive(LockKind::kOpen)) << "the stream took its lock";
  }
  constexpr int kCycles = 300;
  constexpr int kRecords = 5;
  PeerProcess peer(kCycles, kRecords, Dir() / "peer-count.txt");
  ASSERT_TRUE(peer.Started());
  // Numbered as acknowledged: on Windows a record whose lock is not had
  // within the bound (a loaded machine) is refused, and leaves no gap.
  int acknowledged = 1;
  int status = -1;
  for (int i = 1; !peer.Ended(&status); ++i) {
    acknowledged += MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "a %d %s", acknowledged,
                           std::string(static_cast<std::size_t>(i % 700), 'a').c_str());
  }
  ASSERT_EQ(status, 0);
  const long peerAcknowledged = ReadCount(Dir() / "peer-count.txt");
  EXPECT_GT(peerAcknowledged, 0);
  CloseMoxLogFile(AUDIO_MAIN_MODULE);

  // Every acknowledged record is there, each writer's in its order.
  int ours = 0;
  long theirs = 0;
  for (const std::string& line : ReadTraceLines(Dir() / "held.log")) {
    std::istringstream words(line.substr(15));
    std::string tag;
    words >> tag;
    if (tag == "MoxTrace:") {
      continue;  // a lost-records note of a refused record
    }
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

// Two processes write the same files at once, one module per file and
// thread in each: every record acknowledged is written, each process's in
// its order, every file frames whole, and a record refused (its lock not
// had within the bound) is counted in the file's lost-records notes. Under
// Wine an append is a seek and a write, so this holds only because no
// record is written without its lock (before, 23 of 80,000 records on one
// file, and 3 to 19 of 40,000 on each of eight, were overwritten while
// MoxLog returned 1). Refusals are the 20 ms bound meeting a machine that
// does not run the writers for that long (16 writers on two cores, or a
// machine shared with many builds): none on a quiet one, a few in 640,000
// on an overloaded one (doc/reliability.md). Each is counted and said;
// at most one in a hundred is let pass here, so that a loaded machine does
// not fail the suite.
TEST_F(ForeignLockBesidePeer, TwoProcessesWritingTheSameFilesLoseNoRecord) {
  std::string config = "[GLOBALINFO]\nTraceFileRoot=$ROOT\n";
  for (int k = 0; k < 8; ++k) {
    config += std::string("[") + trace::ModuleName(static_cast<TRACE_MODULE>(k)) +
              "]\ntracemode=open\ntracefilename=m" + std::to_string(k) + ".log\n";
  }
  WriteConfig(config);
  SetEnvironment(trace::kLogKeyVariable, kTestKeyHex);
  for (const int modules : {1, 8}) {
    SCOPED_TRACE(std::to_string(modules) + " modules in each process");
    const int records = SharedRecords(modules == 1 ? 5000 : 1000);
    for (int k = 0; k < modules; ++k) {
      ASSERT_EQ(OpenMoxLogFile(static_cast<TRACE_MODULE>(k)), 0);
    }
    PeerProcess peer({"modules", std::to_string(modules), std::to_string(records),
                      (Dir() / "peer-count.txt").string()});
    ASSERT_TRUE(peer.Started());
    // Numbered as acknowledged, as the peer numbers its own.
    std::vector<int> acknowledged(static_cast<std::size_t>(modules), 0);
    std::vector<std::thread> threads;
    for (int k = 0; k < modules; ++k) {
      threads.emplace_back([k, records, &acknowledged] {
        const auto module = static_cast<TRACE_MODULE>(k);
        const std::string padding(200, 'a');
        int& mine = acknowledged[static_cast<std::size_t>(k)];
        for (int i = 0; i < records; ++i) {
          mine += MoxLog(module, TRACE_LEVEL_INFO, "a %d %s", mine,
                         padding.c_str() + i % 200);
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    ASSERT_EQ(peer.Wait(), 0);
    long theirs = 0;
    long refused = 0;
    for (int k = 0; k < modules; ++k) {
      CloseMoxLogFile(static_cast<TRACE_MODULE>(k));
      std::map<char, int> next;
      long lostSaid = 0;
      for (const std::string& line :
           ReadTraceLines(Dir() / ("m" + std::to_string(k) + ".log"))) {
        const std::string message = line.substr(15);
        long lost = 0;
        if (std::sscanf(message.c_str(),
                        "MoxTrace: %ld records lost: record lock not had", &lost) == 1) {
          lostSaid += lost;
          continue;
        }
        std::istringstream words(message);
        char tag = 0;
        int i = -1;
        words >> tag >> i;
        ASSERT_EQ(i, next[tag]) << "module " << k << ": " << line;
        ++next[tag];
      }
      const int ours = acknowledged[static_cast<std::size_t>(k)];
      EXPECT_EQ(next['a'], ours) << "module " << k;
      theirs += next['p'];
      const long refusedHere = 2L * records - ours - next['p'];
      // A refusal after a process's last record is said by no note.
      EXPECT_LE(lostSaid, refusedHere) << "module " << k;
      refused += refusedHere;
    }
    EXPECT_EQ(ReadCount(Dir() / "peer-count.txt"), theirs);
    EXPECT_LE(refused, 2L * modules * records / 100);
    std::cout << modules << " modules in each of 2 processes, " << records
              << " calls each: " << refused << " refused\n";
    for (int k = 0; k < modules; ++k) {
      fs::remove(Dir() / ("m" + std::to_string(k) + ".log"));
    }
  }
}

// A peer that stalls inside a record, holding its lock (as one stopped
// there would): on Windows this process's records are refused meanwhile,
// never written without the lock, each refusal answered 0 and counted, and
// the records missing are exactly the calls that returned 0; writing goes
// on as soon as the lock is free. On Linux no record waits for a lock, and
// none is refused.
TEST_F(ForeignLockBesidePeer,
       RecordsBesideAStalledPeerAreRefusedAndCountedNeverOverlaid) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n"
      "[AUDIO_MAIN_MODULE]\ntracemode=open\ntracefilename=held.log\n"
      "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=held.log\n");
  SetEnvironment(trace::kLogKeyVariable, kTestKeyHex);
  ASSERT_EQ(OpenMoxLogFile(AUDIO_MAIN_MODULE), 0);
  constexpr int kPeerRecords = 200;
  const fs::path stalled = Dir() / "stalled";
  const fs::path release = Dir() / "release";
  PeerProcess peer({"stall", std::to_string(kPeerRecords),
                    (Dir() / "peer-count.txt").string(), stalled.string(),
                    release.string()});
  ASSERT_TRUE(peer.Started());
  std::vector<int> results;
  const auto write = [&results] {
    const int i = static_cast<int>(results.size());
    results.push_back(MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "a %d", i));
    return results.back();
  };
  int status = -1;
  while (!fs::exists(stalled) && !peer.Ended(&status)) {
    write();
  }
  ASSERT_TRUE(fs::exists(stalled)) << "the peer ended without stalling: " << status;
  const std::size_t beforeStall = results.size();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 50; ++i) {
    write();
  }
  const double stalledMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
          .count();
  std::ofstream(release).put('1');
  while (!peer.Ended(&status)) {
    write();
  }
  ASSERT_EQ(status, 0);
  // The lock is free now: the next record is written at once.
  const std::size_t afterPeer = results.size();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(write(), 1);
  }
  CloseMoxLogFile(AUDIO_MAIN_MODULE);

  std::vector<int> present(results.size(), 0);
  long lostSaid = 0;
  long theirs = 0;
  for (const std::string& line : ReadTraceLines(LogPath())) {
    const std::string message = line.substr(15);
    long lost = 0;
    if (std::sscanf(message.c_str(), "MoxTrace: %ld records lost: record lock not had",
                    &lost) == 1) {
      lostSaid += lost;
      continue;
    }
    std::istringstream words(message);
    char tag = 0;
    int i = -1;
    words >> tag >> i;
    if (tag == 'p') {
      ++theirs;
      continue;
    }
    ASSERT_EQ(tag, 'a') << line;
    ASSERT_TRUE(i >= 0 && i < static_cast<int>(results.size())) << line;
    ++present[static_cast<std::size_t>(i)];
  }
  long refused = 0;
  for (std::size_t i = 0; i < results.size(); ++i) {
    EXPECT_EQ(present[i], results[i]) << "record " << i << " answered " << results[i];
    refused += results[i] == 0 ? 1 : 0;
  }
  EXPECT_EQ(lostSaid, refused);
  EXPECT_EQ(theirs, kPeerRecords);
  EXPECT_EQ(ReadCount(Dir() / "peer-count.txt"), kPeerRecords);
#if defined(_WIN32)
  constexpr int kBesideTheStall = 0;  // refused: the record's lock is held
#else
  constexpr int kBesideTheStall = 1;  // O_APPEND: no record waits for a lock
#endif
  for (std::size_t i = beforeStall; i < beforeStall + 50; ++i) {
    EXPECT_EQ(results[i], kBesideTheStall) << "record " << i << " beside the stall";
  }
  std::cout << "stalled peer: " << refused << " of " << results.size()
            << " records refused; 50 beside the stall took " << stalledMs << " ms; "
            << results.size() - afterPeer << " written after the peer ended\n";
}

// The numbered records "<tag> <i> ..." of the files of a rotated log, oldest
// first; the counts of each tag, each checked to come once and in order,
// the rotation sequences found and the library's other notes, each with
// the number of the file it is in (0 for NAME).
struct RotatedLog {
  std::map<char, int> counts;
  std::vector<std::uint64_t> sequences;
  std::vector<std::pair<int, std::string>> notes;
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
      if (message.rfind("MoxTrace: rotation ", 0) == 0 && message[19] >= '0' &&
          message[19] <= '9') {
        log.sequences.push_back(std::stoull(message.substr(19)));
        continue;
      }
      if (message.rfind("MoxTrace: ", 0) == 0) {
        log.notes.emplace_back(n, message);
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

// A reader's lock on the rotation byte, or over the whole file, while the
// log passes its cap: the rotation is put off (once said so) rather than
// waited for at every record, the file grows past the cap, and it rotates at
// the first check after the lock is gone. On Windows a lock over the whole
// file covers the byte that records are written under too: the records are
// then lost, none written without its lock, and the note says why. That
// the calls do not each wait the whole 20 ms (6 s for 300, before) shows in
// the lock's wait rule, which is left trying only briefly; no time is
// asserted, as a loaded machine stretches any figure. lock_wait_probe
// measures the calls.
TEST_F(ForeignLockTest, ARotationWhoseLockIsHeldIsPutOffAndMadeOnceItIsFree) {
  const struct {
    const char* name;
    LockKind kind;
    bool written;  // the records past the cap reach the file
    platform::LockWaits platform::FileShare::*rule;  // the lock that is not had
  } cases[] = {
    {"the rotation byte", LockKind::kRotation, true,
     &platform::FileShare::rotationLockWaits},
#if defined(_WIN32)
    {"the whole file", LockKind::kWholeFile, false,
     &platform::FileShare::recordLockWaits},
#else
    {"the whole file", LockKind::kWholeFile, true,
     &platform::FileShare::rotationLockWaits},
#endif
  };
  // How long the rule of the log's lock lets the next wait last now; the
  // share is the open stream's, as the test's environment is in force.
  const auto allowanceNow = [this](platform::LockWaits platform::FileShare::*rule) {
    platform::FileIdentity id;
    if (!platform::PathIdentity(LogPath(), &id)) {
      return std::uint64_t{0};
    }
    const platform::FileShareRef share = platform::FileShareRef::Acquire(id);
    if (!share) {
      return std::uint64_t{0};
    }
    const platform::MutexLock guard(&share->waitsGuard);
    return ((*share).*rule).Allowance(platform::MonotonicMicroseconds());
  };
  const std::string padding(180, 'a');
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteConfig(
        "[GLOBALINFO]\nTraceFileRoot=$ROOT\n[AUDIO_MAIN_MODULE]\ntracemode=open\n"
        "tracefilename=held.log\ntracemaxsize=64\n");
    ASSERT_EQ(OpenMoxLogFile(AUDIO_MAIN_MODULE), 0);
    // Records are numbered as acknowledged: a lost one leaves no gap.
    int written = 0;
    const auto write = [&] {
      const int result = MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "a %d %s", written,
                                padding.c_str());
      written += result;
      return result;
    };
    while (fs::file_size(LogPath()) + 2 * trace::kMaxRecordSize <
           std::uintmax_t{64} * 1024) {
      ASSERT_EQ(write(), 1);
    }
    int acknowledged = 0;
    double heldMs = 0;
    {
      ForeignLock reader(LogPath());
      ASSERT_TRUE(reader.TryShared(c.kind));
      const auto start = std::chrono::steady_clock::now();
      for (int i = 0; i < 300; ++i) {
        acknowledged += write();
      }
      heldMs = std::chrono::duration<double, std::milli>(
                   std::chrono::steady_clock::now() - start)
                   .count();
      EXPECT_FALSE(fs::exists(trace::RotatedPath(LogPath(), 1)));
      if (c.written) {
        EXPECT_GT(fs::file_size(LogPath()), 64u * 1024 + 250 * 200) << "past the cap";
      }
      EXPECT_EQ(allowanceNow(c.rule), platform::kLockQuietRetryUs);
    }  // the reader lets go
    EXPECT_EQ(acknowledged, c.written ? 300 : 0);
    std::cout << c.name << " held: 300 records past the cap in " << heldMs << " ms\n";

    // The first check after the lock is gone rotates: within one step.
    const int lastBefore = written;
    while (!fs::exists(trace::RotatedPath(LogPath(), 1)) &&
           written - lastBefore < static_cast<int>(trace::kRecheckBytes / 200) + 2) {
      ASSERT_EQ(write(), 1);
    }
    EXPECT_TRUE(fs::exists(trace::RotatedPath(LogPath(), 1)));
    ASSERT_EQ(write(), 1);
    CloseMoxLogFile(AUDIO_MAIN_MODULE);

    const RotatedLog log = ReadRotatedLog(LogPath());
    EXPECT_EQ(log.sequences, std::vector<std::uint64_t>{1});
    std::vector<std::pair<int, std::string>> notes;
    if (c.written) {
      // One note while the test clock stands still.
      notes.emplace_back(1, "MoxTrace: rotation put off: rotation lock held\n");
    } else {
      // The note could not be written any more than the records; their loss
      // is said before the first record after the lock is gone.
      notes.emplace_back(1, "MoxTrace: 300 records lost: record lock not had\n");
    }
    EXPECT_EQ(log.counts.at('a'), written);
    EXPECT_EQ(log.notes, notes);
    fs::remove_all(Dir());
    fs::create_directories(Dir());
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

// The record byte held by another handle, as a process stopped inside a
// record holds it: each record is refused (0), none written without the
// lock; the first one after the byte is free is written at once, under it,
// after the note of the loss.
TEST_F(ForeignLockTest, RecordsWhoseByteIsHeldAreRefusedAndTheNextIsWrittenUnderIt) {
  WriteModuleConfig(MOX_QOS_MODULE, "held.log");
  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  ForeignLock other(LogPath());
  ASSERT_TRUE(other.TryExclusive(LockKind::kRecord));
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "while held %d", i), 0);
  }
  EXPECT_EQ(fs::file_size(LogPath()), 0u);
  other.Release(LockKind::kRecord);

  // After a wait that ran out the stream only tries briefly, but a free
  // byte is taken at once.
  RecordByteProbe probe(other);
  environment_.SetWriteFaults(&probe);
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "after"), 1);
  environment_.SetWriteFaults(nullptr);
  ASSERT_TRUE(probe.free.has_value());
  EXPECT_FALSE(*probe.free) << "the record was written without the lock";
  EXPECT_EQ(ReadTraceLines(Dir() / "held.log"),
            (std::vector<std::string>{
                "[12:34:56:789]\tMoxTrace: 5 records lost: record lock not had\n",
                "[12:34:56:789]\tafter\n"}));
}
#endif

}  // namespace
}  // namespace moxtrace::testing
