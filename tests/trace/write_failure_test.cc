// A log on a full disk: through the write-fault seam (a short write, then
// no space), for real at the file size limit (RLIMIT_FSIZE) and on a small
// tmpfs where mounting one is allowed. Every case checks the same promises:
// MoxLog gives 0 for each record that did not reach the file whole, the
// framing is whole once space is back, and a lost-records record says how
// many records are missing before the next one written.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <pthread.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#endif

#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "platform/Platform.h"
#include "trace/Notes.h"
#include "trace/RecordAppend.h"
#include "trace/TailRepair.h"

namespace moxtrace::testing {
namespace {

using platform::WriteError;
using platform::WriteResult;

// Answers the system writes from a script, then lets them through.
class ScriptedWrites final : public platform::WriteFaults {
 public:
  std::deque<std::optional<WriteResult>> script;
  std::optional<WriteResult> Next(std::size_t /*n*/) override {
    if (script.empty()) {
      return std::nullopt;
    }
    std::optional<WriteResult> next = script.front();
    script.pop_front();
    return next;
  }
};

class WriteFailure : public TraceLogTest {
 protected:
  void SetUp() override {
    TraceLogTest::SetUp();
    environment_.SetWriteFaults(&faults_);
  }
  void TearDown() override {
    environment_.SetWriteFaults(nullptr);
    TraceLogTest::TearDown();
  }
  fs::path Log() const { return Dir() / "qos.log"; }
  void Open(const std::string& root = "$ROOT") {
    WriteConfig("[GLOBALINFO]\nTraceFileRoot=" + root +
                "\n[MOX_QOS_MODULE]\ntracemode=open\ntracefilename=qos.log\n");
    ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  }
  static int Log(int i) {
    return MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "record %d", i);
  }

  ScriptedWrites faults_;
};

std::string Line(const std::string& message) {
  return "[12:34:56:789]\t" + message + "\n";
}

// The size of the record of `message`, length field included.
std::uint32_t RecordSize(const std::string& message) {
  return static_cast<std::uint32_t>(trace::kLengthFieldSize +
                                    trace::CipherLength(Line(message).size()));
}

std::string TornMessage(std::uint64_t at, std::uint32_t written, std::uint32_t size) {
  char message[trace::kMessageBufferSize];
  trace::FormatTornRecordNote(at, written, size, message);
  return message;
}

std::string TornNote(std::uint64_t at, std::uint32_t written, std::uint32_t size) {
  return Line(TornMessage(at, written, size));
}

TEST(LostRecordsMessage, FixedPrefixCountAndReason) {
  const struct {
    uint32_t count;
    WriteError error;
    const char* text;
  } cases[] = {
      {1183, WriteError::kNoSpace,
       "MoxTrace: 1183 records lost: No space left on device"},
      {1, WriteError::kTooLarge, "MoxTrace: 1 records lost: File too large"},
      {4294967295u, WriteError::kIo,
       "MoxTrace: 4294967295 records lost: Input/output error"},
      {2, WriteError::kShortWrite, "MoxTrace: 2 records lost: Short write"},
      {3, WriteError::kOther, "MoxTrace: 3 records lost: Write failed"},
  };
  for (const auto& c : cases) {
    char message[trace::kMessageBufferSize];
    trace::FormatLostRecordsMessage(c.count, c.error, message);
    EXPECT_STREQ(message, c.text);
  }
}

TEST_F(WriteFailure, ShortWriteThenNoSpaceAtEveryCut) {
  // Record 2 gets k bytes through, then no space; records 3 and 4 get none.
  // The next two records find space again: the k bytes are completed to
  // record 2's length first, and a note says so.
  for (std::size_t k : {0u, 1u, 3u, 4u, 5u, 20u, 30u}) {
    SCOPED_TRACE(k);
    fs::remove(Log());
    Open();
    ASSERT_EQ(Log(0), 1);
    ASSERT_EQ(Log(1), 1);
    const std::string before = ReadFileBytes(Log());
    // (With k = 0 the system names the reason at once.)
    faults_.script = {WriteResult{0, WriteError::kNoSpace},
                      WriteResult{0, WriteError::kNoSpace},
                      WriteResult{0, WriteError::kNoSpace}};
    if (k > 0) {
      faults_.script.push_front(WriteResult{k, WriteError::kNone});
    }
    EXPECT_EQ(Log(2), 0);
    EXPECT_EQ(Log(3), 0);
    EXPECT_EQ(Log(4), 0);
    EXPECT_EQ(Log(5), 1);
    EXPECT_EQ(Log(6), 1);
    const std::string after = ReadFileBytes(Log());
    ExpectOnlyAppended(before, after);
    std::vector<std::string> expected = {Line("record 0"), Line("record 1")};
    if (k > 0) {
      expected.push_back(
          TornNote(before.size(), static_cast<std::uint32_t>(k), RecordSize("record 2")));
    }
    expected.insert(expected.end(),
                    {Line("MoxTrace: 3 records lost: No space left on device"),
                     Line("record 5"), Line("record 6")});
    const SearchedLog log = ReadSearching(after);
    EXPECT_EQ(log.lines, expected);
    EXPECT_EQ(log.damaged, k > 0 ? 1 : 0);
    CloseMoxLogFile(MOX_QOS_MODULE);
  }
}

TEST_F(WriteFailure, LostRecordsRecordThatFailsCountsTheNextRecordToo) {
  Open();
  faults_.script = {WriteResult{0, WriteError::kTooLarge},
                    WriteResult{10, WriteError::kNoSpace}};
  EXPECT_EQ(Log(0), 0);
  // The note is cut at 10 bytes; record 1 is not tried and counts as lost.
  EXPECT_EQ(Log(1), 0);
  EXPECT_EQ(Log(2), 1);
  // A system that takes fewer bytes and names no reason.
  faults_.script = {WriteResult{7, WriteError::kNone}, WriteResult{0, WriteError::kNone}};
  EXPECT_EQ(Log(3), 0);
  EXPECT_EQ(Log(4), 1);
  // Both parts are completed before anything else goes in.
  const std::uint32_t noteSize = RecordSize("MoxTrace: 1 records lost: File too large");
  const std::uint64_t record3At = noteSize + RecordSize(TornMessage(0, 10, noteSize)) +
                                  RecordSize("MoxTrace: 2 records lost: File too large") +
                                  RecordSize("record 2");
  const SearchedLog log = ReadSearching(ReadFileBytes(Log()));
  EXPECT_EQ(
      log.lines,
      (std::vector<std::string>{
          TornNote(0, 10, noteSize), Line("MoxTrace: 2 records lost: File too large"),
          Line("record 2"), TornNote(record3At, 7, RecordSize("record 3")),
          Line("MoxTrace: 1 records lost: Short write"), Line("record 4")}));
  EXPECT_EQ(log.damaged, 2);
}

TEST_F(WriteFailure, EmptyMessageAndFilteredLevelsAreNotFailures) {
  Open();
  faults_.script = {WriteResult{0, WriteError::kNoSpace}};
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "%s", ""), 1);
  EXPECT_EQ(MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_VERBOSE, "filtered"), 0);
  EXPECT_EQ(faults_.script.size(), 1u);  // nothing was written
}

TEST_F(WriteFailure, SharedFileKeepsAPartialRecordWhileAnotherStreamIsLive) {
  // Two streams on one file: the cut is not safe, the part stays, and the
  // records after it follow; a reader has to search past the damage.
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n"
      "[MOX_QOS_MODULE]\ntracemode=open\ntracefilename=qos.log\n"
      "[AUDIO_QOS_MODULE]\ntracemode=open\ntracefilename=qos.log\n");
  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);
  ASSERT_EQ(OpenMoxLogFile(AUDIO_QOS_MODULE), 0);
  ASSERT_EQ(Log(0), 1);
  const std::uintmax_t before = fs::file_size(Log());
  faults_.script = {WriteResult{9, WriteError::kNone},
                    WriteResult{0, WriteError::kNoSpace}};
  EXPECT_EQ(Log(1), 0);
  EXPECT_EQ(fs::file_size(Log()), before + 9);
  // The other stream may be appending: the part is not completed, and the
  // next records follow it for a searching reader.
  EXPECT_EQ(Log(2), 1);
  const SearchedLog log = ReadSearching(ReadFileBytes(Log()));
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           Line("record 0"),
                           Line("MoxTrace: 1 records lost: No space left on device"),
                           Line("record 2")}));
  EXPECT_EQ(log.damaged, 1);
}

// Runs `action` at the n-th system write from now on, answering it with no
// space; the writes before it take `firstPart` bytes, then go through.
template <typename Action>
class ActAtWrite final : public platform::WriteFaults {
 public:
  ActAtWrite(int at, std::size_t firstPart, Action action)
      : at_(at), firstPart_(firstPart), action_(action) {}
  std::optional<WriteResult> Next(std::size_t /*n*/) override {
    const int call = calls_++;
    if (call == 0) {
      return WriteResult{firstPart_, WriteError::kNone};
    }
    if (call == at_) {
      action_();
      return WriteResult{0, WriteError::kNoSpace};
    }
    return std::nullopt;
  }

 private:
  int at_;
  std::size_t firstPart_;
  Action action_;
  int calls_ = 0;
};

TEST_F(WriteFailure, ARecordOfAnotherProcessAfterAShortWriteIsNeverFollowedByZeros) {
  // Another process appends right after this stream's short write, before
  // the stream learns the file's size: the torn record is no longer where
  // the size says, so it is not completed (zeros would land after the
  // other's record), and the records all stay readable.
  Open();
  ASSERT_EQ(Log(0), 1);
  const std::string other = Line("another process");
  uint8_t record[trace::kMaxRecordSize];
  const std::size_t otherSize =
      trace::EncodeRecord(other.data(), other.size(), kTestKey, record);
  auto append = [this, &record, otherSize] {
    std::ofstream(Log(), std::ios::binary | std::ios::app)
        .write(reinterpret_cast<const char*>(record),
               static_cast<std::streamsize>(otherSize));
  };
  ActAtWrite<decltype(append)> faults(1, 10, append);
  environment_.SetWriteFaults(&faults);
  EXPECT_EQ(Log(1), 0);
  environment_.SetWriteFaults(nullptr);
  const std::string before = ReadFileBytes(Log());
  EXPECT_EQ(Log(2), 1);
  const std::string after = ReadFileBytes(Log());
  ExpectOnlyAppended(before, after);
  // Straight after the other's record comes the lost-records note: no zeros.
  std::string note;
  std::size_t next = 0;
  ASSERT_EQ(trace::ReadRecord(after, before.size(), kTestKey, &note, &next),
            trace::RecordStatus::kOk);
  EXPECT_EQ(note, Line("MoxTrace: 1 records lost: No space left on device"));
  const SearchedLog log = ReadSearching(after);
  EXPECT_EQ(log.lines, (std::vector<std::string>{
                           Line("record 0"), other,
                           Line("MoxTrace: 1 records lost: No space left on device"),
                           Line("record 2")}));
  EXPECT_EQ(log.damaged, 1);
}

// A disk that is full while the test says so; one write may first take a
// part of its bytes.
class DiskSpace final : public platform::WriteFaults {
 public:
  bool full = false;
  std::size_t partOnce = 0;
  std::optional<WriteResult> Next(std::size_t /*n*/) override {
    if (!full) {
      return std::nullopt;
    }
    const std::size_t part = partOnce;
    partOnce = 0;
    return WriteResult{part, part > 0 ? WriteError::kNone : WriteError::kNoSpace};
  }
};

// A disk that fills now and then: every 40th write gets a few bytes through
// and the next three get no space. Thread-safe: the writes of all threads
// count.
class FlakyDisk final : public platform::WriteFaults {
 public:
  std::optional<WriteResult> Next(std::size_t /*n*/) override {
    const std::lock_guard<std::mutex> lock(mutex_);
    const unsigned phase = writes_++ % 40;
    if (phase == 39) {
      return WriteResult{5, WriteError::kNone};
    }
    if (phase < 3 && writes_ > 40) {
      return WriteResult{0, WriteError::kNoSpace};
    }
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  unsigned writes_ = 0;
};

// Eight threads on one module while the disk fills and empties again: the
// module's own torn record and its count of lost records stay its own.
// Every torn record is completed, with its note; the lost-records records
// add up to the calls that returned 0; every acknowledged record is there
// once, in its thread's order.
TEST_F(WriteFailure, ThreadsOfOneModuleShareItsTearAndItsLostCount) {
  FlakyDisk disk;
  environment_.SetWriteFaults(&disk);
  Open();
  constexpr int kThreads = 8;
  constexpr int kRecords = 150;
  std::vector<std::vector<int>> acknowledged(kThreads);
  std::atomic<int> refused{0};
  std::vector<std::thread> threads;
  threads.reserve(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &acknowledged, &refused] {
      for (int i = 0; i < kRecords; ++i) {
        if (MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "t%d %d", t, i) == 1) {
          acknowledged[static_cast<std::size_t>(t)].push_back(i);
        } else {
          ++refused;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  environment_.SetWriteFaults(nullptr);
  ASSERT_EQ(Log(-1), 1);  // writes the last losses' note first
  CloseMoxLogFile(MOX_QOS_MODULE);

  const SearchedLog log = ReadSearching(ReadFileBytes(Log()));
  std::vector<std::vector<int>> found(kThreads);
  int lost = 0;
  int tornNotes = 0;
  for (const std::string& line : log.lines) {
    const std::string message = line.substr(15);
    int t = -1;
    int i = -1;
    unsigned long count = 0;
    if (std::sscanf(message.c_str(), "t%d %d", &t, &i) == 2 && t >= 0 && t < kThreads) {
      found[static_cast<std::size_t>(t)].push_back(i);
    } else if (std::sscanf(message.c_str(), "MoxTrace: %lu records lost", &count) == 1) {
      lost += static_cast<int>(count);
    } else if (message.rfind("MoxTrace: torn record", 0) == 0) {
      ++tornNotes;
    } else {
      EXPECT_EQ(message, "record -1\n");
    }
  }
  EXPECT_GT(refused.load(), 0);
  EXPECT_EQ(lost, refused.load());
  EXPECT_GT(tornNotes, 0);
  EXPECT_EQ(log.damaged, tornNotes);
  for (int t = 0; t < kThreads; ++t) {
    EXPECT_EQ(found[static_cast<std::size_t>(t)],
              acknowledged[static_cast<std::size_t>(t)])
        << "thread " << t;
  }
}

TEST_F(WriteFailure, FullDiskDuringAMendWithAnotherModuleWriting) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n"
      "[MOX_QOS_MODULE]\ntracemode=open\ntracefilename=qos.log\n"
      "[AUDIO_QOS_MODULE]\ntracemode=open\ntracefilename=qos.log\n");
  // A log that a kill left torn.
  std::string before;
  for (int i = 0; i < 3; ++i) {
    uint8_t record[trace::kMaxRecordSize];
    const std::string line = Line("old " + std::to_string(i) + std::string(300, 'o'));
    const std::size_t size =
        trace::EncodeRecord(line.data(), line.size(), kTestKey, record);
    before.append(reinterpret_cast<const char*>(record), i < 2 ? size : 100);
  }
  std::ofstream(Log(), std::ios::binary) << before;

  DiskSpace disk;
  environment_.SetWriteFaults(&disk);
  disk.full = true;
  ASSERT_EQ(OpenMoxLogFile(MOX_QOS_MODULE), 0);  // the mend's append fails
  EXPECT_EQ(ReadFileBytes(Log()), before);
  disk.full = false;
  ASSERT_EQ(OpenMoxLogFile(AUDIO_QOS_MODULE), 0);  // another stream: no mend

  std::vector<std::string> acknowledged;
  int lost = 0;
  for (int i = 0; i < 44; ++i) {
    disk.full = i >= 20 && i < 26;
    disk.partOnce = i == 20 ? 9 : 0;
    const TRACE_MODULE module = i % 2 == 0 ? MOX_QOS_MODULE : AUDIO_QOS_MODULE;
    const std::string message =
        "new " + std::to_string(i) + std::string(static_cast<std::size_t>(i) * 11, 'n');
    if (MoxLog(module, TRACE_LEVEL_INFO, "%s", message.c_str()) == 1) {
      acknowledged.push_back(Line(message));
    } else {
      ++lost;
    }
  }
  const std::string after = ReadFileBytes(Log());
  ExpectOnlyAppended(before, after);
  // Every record that MoxLog answered 1 for is there, in order.
  const SearchedLog log = ReadSearching(after);
  std::size_t next = 0;
  for (const std::string& line : log.lines) {
    if (next < acknowledged.size() && line == acknowledged[next]) {
      ++next;
    }
  }
  EXPECT_EQ(next, acknowledged.size());
  EXPECT_EQ(acknowledged.size() + static_cast<std::size_t>(lost), 44u);
  EXPECT_EQ(lost, 6);
}

#if !defined(_WIN32)

// Writes records and keeps what MoxLog answered to each.
class Attempts {
 public:
  // Records of varied lengths until `failures` of them have failed.
  void UntilFailures(int failures) {
    for (int failed = 0, i = 0; failed < failures && i < 100000; ++i) {
      failed += Write("record " + std::to_string(i) + " " +
                      std::string(static_cast<std::size_t>(i * 7 % 400), 'f')) == 0;
    }
  }
  int Write(const std::string& message) {
    const int result = MoxLog(MOX_QOS_MODULE, TRACE_LEVEL_INFO, "%s", message.c_str());
    made_.push_back({message, result});
    return result;
  }
  int Made() const { return static_cast<int>(made_.size()); }
  int Failed() const {
    int failed = 0;
    for (const auto& attempt : made_) {
      failed += attempt.result == 0;
    }
    return failed;
  }
  // The messages the log must hold: every record that MoxLog answered with
  // 1, in order, and before each that follows failures a lost-records
  // record with their number.
  std::vector<std::string> ExpectedMessages(const char* reason) const {
    std::vector<std::string> messages;
    int lost = 0;
    for (const auto& attempt : made_) {
      if (attempt.result == 0) {
        ++lost;
        continue;
      }
      if (lost > 0) {
        messages.push_back("MoxTrace: " + std::to_string(lost) +
                           " records lost: " + reason + "\n");
        lost = 0;
      }
      messages.push_back(attempt.message + "\n");
    }
    return messages;
  }

 private:
  struct Attempt {
    std::string message;
    int result;
  };
  std::vector<Attempt> made_;
};

// The messages of every record of the log that deciphers, searching past
// damage, without the notes of completed records; each of those must follow
// exactly one damaged stretch, the completed record.
std::vector<std::string> Messages(const fs::path& log, int* completedOut = nullptr) {
  const SearchedLog read = ReadSearching(ReadFileBytes(log));
  std::vector<std::string> messages;
  int completed = 0;
  for (const std::string& line : read.lines) {
    if (line.compare(15, 31, "MoxTrace: torn record at offset") == 0) {
      ++completed;
      continue;
    }
    messages.push_back(line.substr(15));
  }
  EXPECT_EQ(read.damaged, completed);
  if (completedOut != nullptr) {
    *completedOut = completed;
  }
  return messages;
}

// What a host may have done with SIGXFSZ before it logs.
enum class HostSignal {
  kDefault,        // the default action, which ends the process
  kBlocked,        // blocked on the logging thread
  kPendingBefore,  // blocked there, and one of the host's own pending
};

bool SignalPending() {
  sigset_t pending;
  sigemptyset(&pending);
  return ::sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

bool SignalBlocked() {
  sigset_t mask;
  sigemptyset(&mask);
  return ::pthread_sigmask(SIG_BLOCK, nullptr, &mask) == 0 &&
         sigismember(&mask, SIGXFSZ) == 1;
}

// At the file size limit for real, in a child process whose SIGXFSZ is as
// `host` says: the limit is finite when the module opens, and lowered after
// its first record to a little above the log's size, then raised again.
// Writes beyond it fail with EFBIG, and no signal ends the process. What
// went wrong, or nothing.
std::string AtTheFileSizeLimit(HostSignal host, const fs::path& log,
                               const std::function<void()>& open) {
  std::string problems;
  const auto expect = [&problems](bool holds, const char* what) {
    if (!holds) {
      problems += std::string(what) + "\n";
    }
  };
  (void)std::signal(SIGXFSZ, SIG_DFL);
  sigset_t xfsz;
  sigemptyset(&xfsz);
  sigaddset(&xfsz, SIGXFSZ);
  if (host != HostSignal::kDefault) {
    (void)::pthread_sigmask(SIG_BLOCK, &xfsz, nullptr);
  }
  if (host == HostSignal::kPendingBefore) {
    (void)::pthread_kill(::pthread_self(), SIGXFSZ);
  }
  rlimit saved{};
  (void)::getrlimit(RLIMIT_FSIZE, &saved);
  rlimit low = saved;
  low.rlim_cur = rlim_t{1} << 30;
  (void)::setrlimit(RLIMIT_FSIZE, &low);
  open();
  Attempts attempts;
  expect(attempts.Write("before") == 1, "the first record was refused");
  low.rlim_cur = static_cast<rlim_t>(fs::file_size(log) + 20000);
  (void)::setrlimit(RLIMIT_FSIZE, &low);
  attempts.UntilFailures(50);
  const std::uintmax_t sizeAtLimit = fs::file_size(log);
  (void)::setrlimit(RLIMIT_FSIZE, &saved);
  expect(sizeAtLimit <= low.rlim_cur, "the file went past the limit");
  for (int i = 0; i < 10; ++i) {
    expect(attempts.Write("after " + std::to_string(i)) == 1,
           "a record after the limit was raised was refused");
  }
  CloseMoxLogFile(MOX_QOS_MODULE);
  expect(attempts.Failed() == 50, "not 50 records refused");
  expect(Messages(log) == attempts.ExpectedMessages("File too large"),
         "the log does not read back as acknowledged");

  // The thread's mask and the process's action are the host's again, and
  // only the signals the library's own writes raised are gone.
  expect(SignalBlocked() == (host != HostSignal::kDefault), "the mask changed");
  struct sigaction action {};
  expect(::sigaction(SIGXFSZ, nullptr, &action) == 0 && action.sa_handler == SIG_DFL,
         "the action of SIGXFSZ changed");
  expect(SignalPending() == (host == HostSignal::kPendingBefore),
         host == HostSignal::kPendingBefore ? "the host's own SIGXFSZ was taken"
                                            : "a SIGXFSZ was left pending");
  if (host == HostSignal::kPendingBefore) {
    const timespec none{0, 0};
    (void)::sigtimedwait(&xfsz, nullptr, &none);
    expect(!SignalPending(), "a second SIGXFSZ was left pending");
  }
  return problems;
}

// Before, a host that left SIGXFSZ at its default action died at the limit.
TEST_F(WriteFailure, FileSizeLimitForReal) {
  const struct {
    const char* name;
    HostSignal host;
  } cases[] = {
      {"default action", HostSignal::kDefault},
      {"blocked", HostSignal::kBlocked},
      {"the host's own pending", HostSignal::kPendingBefore},
  };
  GTEST_FLAG_SET(death_test_style, "fast");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(Log());
    EXPECT_EXIT(
        {
          const std::string problems = AtTheFileSizeLimit(c.host, Log(), [this] {
            Open();
            environment_.SetWriteFaults(nullptr);  // the system's own answers
          });
          (void)std::fputs(problems.c_str(), stderr);
          std::_Exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
  }
}

TEST_F(WriteFailure, SmallTmpfsForReal) {
  const fs::path mountPoint = Dir() / "tmpfs";
  fs::create_directories(mountPoint);
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=256k") != 0) {
    GTEST_SKIP() << "cannot mount a tmpfs here (" << std::strerror(errno)
                 << "); the write-fault seam and the size limit cover the same paths";
  }
  struct Unmount {
    const fs::path& at;
    ~Unmount() { ::umount(at.c_str()); }
  } unmount{mountPoint};
  environment_.SetWriteFaults(nullptr);
  // Nearly full: a filler leaves some 30 KB for the log.
  const fs::path filler = mountPoint / "filler";
  {
    std::ofstream out(filler, std::ios::binary);
    out << std::string(std::size_t{226} * 1024, 'f');
  }
  Open(mountPoint.string() + "/");
  Attempts attempts;
  attempts.UntilFailures(1000);
  fs::remove(filler);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(attempts.Write("after " + std::to_string(i)), 1);
  }
  const fs::path log = mountPoint / "qos.log";
  int completed = 0;
  EXPECT_EQ(Messages(log, &completed),
            attempts.ExpectedMessages("No space left on device"));
  std::cout << "tmpfs: " << attempts.Made() - 300 << " records before space came back, "
            << attempts.Failed() << " lost (MoxLog 0), 300 after; "
            << Messages(log).size() << " records read back, " << completed
            << " torn record completed\n";
  CloseMoxLogFile(MOX_QOS_MODULE);
}

#endif  // !_WIN32

}  // namespace
}  // namespace moxtrace::testing
