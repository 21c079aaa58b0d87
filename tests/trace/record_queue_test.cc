// Queued modules: records reach the log from the writer thread in order, a
// close drains the ring and removes it, a full ring refuses and counts, a
// ring that cannot be made leaves the module synchronous with a note, and
// the rings of gone owners go into the log once, before the open's records.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TraceTestSupport.h"
#include "platform/RingFile.h"
#include "tools/RunProgram.h"
#include "trace/LogRecord.h"
#include "trace/ModuleTable.h"
#include "trace/Notes.h"
#include "trace/RecordAppend.h"
#include "trace/RecordQueue.h"
#include "trace/TestEnvironment.h"

namespace moxtrace::testing {
namespace {

constexpr TRACE_MODULE kModule = VIDEO_CODER_MODULE;

std::vector<std::string> Messages(const fs::path& path) {
  std::vector<std::string> messages;
  for (const std::string& line : ReadTraceLines(path)) {
    std::string message = line.substr(trace::kTraceLinePrefixLength);
    if (!message.empty() && message.back() == '\n') {
      message.pop_back();
    }
    messages.push_back(message);
  }
  return messages;
}

std::vector<std::string> RingFiles(const fs::path& folder) {
  std::vector<std::string> names;
  if (fs::is_directory(folder)) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
  }
  return names;
}

class RecordQueueTest : public TraceLogTest {
 protected:
  void SetUp() override {
    TraceLogTest::SetUp();
    run_ = Dir() / "run";
    fs::create_directories(run_);
    fs::permissions(run_, fs::perms::owner_all, fs::perm_options::replace);
    SetEnvironment("XDG_RUNTIME_DIR", run_.c_str());
  }
  void TearDown() override {
    TraceLogTest::TearDown();
    SetEnvironment("XDG_RUNTIME_DIR", nullptr);
  }
  void WriteQueuedConfig(const std::string& globalQueue, const std::string& moduleQueue) {
    std::string text = "[GLOBALINFO]\nTraceFileRoot=$ROOT\n" + globalQueue + "\n[" +
                       trace::ModuleName(kModule) +
                       "]\ntracemode=open\ntracefilename=q.log\n" + moduleQueue + "\n";
    WriteConfig(text);
  }
  fs::path Rings() const { return run_ / "moxtrace"; }
  std::string LogPath() const { return Root() + "q.log"; }

  fs::path run_;
};

TEST_F(RecordQueueTest, ConfigurationChoosesTheMode) {
  struct Case {
    const char* global;
    const char* module;
    bool queued;
  };
  const Case cases[] = {
      {"", "tracequeue=64", true},
      {"tracequeue=64", "", true},               // the default for every module
      {"tracequeue=64", "tracequeue=0", false},  // the module's own value wins
      {"", "", false},
      {"", "tracequeue=-5", false},
      {"", "tracequeue=1", true},  // raised to the smallest ring
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.global) + " / " + c.module);
    WriteQueuedConfig(c.global, c.module);
    ASSERT_EQ(OpenMoxLogFile(kModule), 0);
    EXPECT_EQ(RingFiles(Rings()).size(), c.queued ? 1u : 0u);
    WriteTaggedRecords(kModule, 'a', 50);
    CloseMoxLogFile(kModule);
    EXPECT_TRUE(RingFiles(Rings()).empty()) << "a close removes its ring";
    std::vector<std::string> messages = Messages(Dir() / "q.log");
    ASSERT_EQ(messages.size(), 50u);
    for (int i = 0; i < 50; ++i) {
      EXPECT_EQ(
          messages[static_cast<std::size_t>(i)].rfind("a " + std::to_string(i) + " ", 0),
          0u);
    }
    fs::remove(Dir() / "q.log");
  }
}

// A module number's writer thread outlives the environment that started it:
// it serves the module in each environment that follows, while the ones
// before end with records still in their rings.
TEST_F(RecordQueueTest, TheWriterThreadServesEachEnvironmentInTurn) {
  WriteQueuedConfig("", "tracequeue=64");
  constexpr int kRounds = 20;
  for (int round = 0; round < kRounds; ++round) {
    const trace::TestEnvironment fresh(&clock_);
    MoxSetLogKey(kTestKey.data());
    ASSERT_EQ(OpenMoxLogFile(kModule), 0);
    WriteTaggedRecords(kModule, 'a', 30);
  }
  EXPECT_TRUE(RingFiles(Rings()).empty());
  const std::vector<std::string> messages = Messages(Dir() / "q.log");
  ASSERT_EQ(messages.size(), std::size_t{kRounds} * 30);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i].rfind("a " + std::to_string(i % 30) + " ", 0), 0u) << i;
  }
}

TEST_F(RecordQueueTest, ThreadsOnAQueuedModuleKeepTheirOrder) {
  WriteQueuedConfig("", "tracequeue=8");
  ASSERT_EQ(OpenMoxLogFile(kModule), 0);
  constexpr int kEach = 3000;
  int acknowledged[2] = {0, 0};
  std::vector<std::thread> threads;
  const char tags[2] = {'a', 'v'};
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([t, &tags, &acknowledged] {
      for (int i = 0; acknowledged[t] < kEach; ++i) {
        const std::string padding(static_cast<std::size_t>(acknowledged[t] % 250),
                                  tags[t]);
        acknowledged[t] += MoxLog(kModule, TRACE_LEVEL_INFO, "%c %d %s", tags[t],
                                  acknowledged[t], padding.c_str());
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  CloseMoxLogFile(kModule);
  // A refusal for want of room leaves a note; the record is tried again.
  std::vector<std::string> records;
  for (const std::string& m : Messages(Dir() / "q.log")) {
    if (m.rfind("MoxTrace: ", 0) != 0) {
      records.push_back(m);
    } else {
      EXPECT_NE(m.find("records lost: queue full"), std::string::npos) << m;
    }
  }
  ExpectTaggedRecordsInOrder(records, kEach);
}

// A close ends the module's writer thread (it no longer stays for the
// module), and the next open starts another at once after it: each open's
// records, many times the ring's size, need a writer to get in at all.
// Attempts are bounded, so that a module left without a writer fails here
// rather than waiting for the test's timeout.
TEST_F(RecordQueueTest, EachOpenAfterACloseHasAWriterThread) {
  WriteQueuedConfig("", "tracequeue=4");
  constexpr int kRounds = 40;
  constexpr int kEach = 200;  // about 20 KiB: five rings' worth
  const std::string padding(90, 'p');
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ASSERT_EQ(OpenMoxLogFile(kModule), 0);
    long attempts = 0;
    for (int i = 0; i < kEach && attempts < 10'000'000; ++attempts) {
      i += MoxLog(kModule, TRACE_LEVEL_INFO, "r%d %d %s", round, i, padding.c_str());
    }
    ASSERT_LT(attempts, 10'000'000) << "no writer drains the ring";
    CloseMoxLogFile(kModule);
  }
  int next = 0;
  int round = 0;
  for (const std::string& m : Messages(Dir() / "q.log")) {
    if (m.rfind("MoxTrace: ", 0) == 0) {
      continue;  // a refusal for want of room; the record was tried again
    }
    ASSERT_EQ(m,
              "r" + std::to_string(round) + " " + std::to_string(next) + " " + padding);
    if (++next == kEach) {
      next = 0;
      ++round;
    }
  }
  EXPECT_EQ(round, kRounds);
}

// Holds the writer thread inside its first write until released.
class StallWrites final : public platform::WriteFaults {
 public:
  std::optional<platform::WriteResult> Next(std::size_t /*n*/) override {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    return std::nullopt;
  }
  void WaitUntilEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void Release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
};

TEST_F(RecordQueueTest, AFullRingRefusesAtOnceAndTheLossIsNotedInItsPlace) {
  WriteQueuedConfig("", "tracequeue=4");
  ASSERT_EQ(OpenMoxLogFile(kModule), 0);
  StallWrites stall;
  environment_.SetWriteFaults(&stall);
  ASSERT_EQ(MoxLog(kModule, TRACE_LEVEL_INFO, "first"), 1);
  stall.WaitUntilEntered();  // the writer is stuck in the disk
  int queued = 0;
  while (MoxLog(kModule, TRACE_LEVEL_INFO, "q %d %s", queued,
                std::string(100, 'x').c_str()) == 1) {
    ++queued;
  }
  EXPECT_EQ(MoxLog(kModule, TRACE_LEVEL_INFO, "refused too"), 0);
  EXPECT_EQ(MoxTraceLastError(nullptr, 0), MOXTRACE_ERROR_QUEUE_FULL);
  stall.Release();
  environment_.SetWriteFaults(nullptr);
  // The close drains the ring, and the note follows its records.
  CloseMoxLogFile(kModule);
  ASSERT_EQ(OpenMoxLogFile(kModule), 0);
  ASSERT_EQ(MoxLog(kModule, TRACE_LEVEL_INFO, "after"), 1);
  CloseMoxLogFile(kModule);
  const std::vector<std::string> messages = Messages(Dir() / "q.log");
  ASSERT_EQ(messages.size(), static_cast<std::size_t>(queued) + 3);
  EXPECT_EQ(messages[0], "first");
  for (int i = 0; i < queued; ++i) {
    EXPECT_EQ(messages[static_cast<std::size_t>(i) + 1].rfind(
                  "q " + std::to_string(i) + " ", 0),
              0u);
  }
  EXPECT_EQ(messages[static_cast<std::size_t>(queued) + 1],
            "MoxTrace: 2 records lost: queue full");
  EXPECT_EQ(messages.back(), "after");
}

// Holds the writer thread in its first write until released, so that the
// records queued meanwhile go out as one batch; then answers the writes
// after it from `script` (the system's answer once that is used up), and
// keeps the size of every write.
class GatedWrites final : public platform::WriteFaults {
 public:
  explicit GatedWrites(std::deque<platform::WriteResult> script)
      : script_(std::move(script)) {}
  std::optional<platform::WriteResult> Next(std::size_t n) override {
    std::unique_lock<std::mutex> lock(mutex_);
    sizes_.push_back(n);
    if (sizes_.size() == 1) {
      entered_ = true;
      changed_.notify_all();
      changed_.wait(lock, [this] { return released_; });
      return std::nullopt;
    }
    if (script_.empty()) {
      return std::nullopt;
    }
    const platform::WriteResult result = script_.front();
    script_.pop_front();
    return result;
  }
  void WaitUntilEntered() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return entered_; });
  }
  void Release() {
    const std::lock_guard<std::mutex> lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  std::vector<std::size_t> Sizes() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return sizes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool entered_ = false;
  bool released_ = false;
  std::deque<platform::WriteResult> script_;
  std::vector<std::size_t> sizes_;
};

// "r NNN " and padding: every record of a run has one size.
std::string FixedMessage(int i, std::size_t padding) {
  std::string number = std::to_string(1000 + i).substr(1);
  return "r " + number + " " + std::string(padding, 'p');
}

std::size_t FixedRecordSize(std::size_t padding) {
  return trace::kLengthFieldSize + trace::CipherLength(trace::kTraceLinePrefixLength +
                                                       FixedMessage(0, padding).size());
}

// Queues `count` records behind a first one whose write `gate` holds, then
// lets the writer go on and closes the module: what was queued goes out
// in batches.
void QueueBehindTheGate(trace::TestEnvironment& environment, GatedWrites& gate, int count,
                        std::size_t padding) {
  ASSERT_EQ(MoxLog(kModule, TRACE_LEVEL_INFO, "first"), 1);
  gate.WaitUntilEntered();
  for (int i = 0; i < count; ++i) {
    ASSERT_EQ(MoxLog(kModule, TRACE_LEVEL_INFO, "%s", FixedMessage(i, padding).c_str()),
              1);
  }
  gate.Release();
  CloseMoxLogFile(kModule);
  environment.SetWriteFaults(nullptr);
}

// A batch's write that the file takes only in part: its whole records stay,
// the record it cut is completed as a torn record is and counted lost, and
// the rest goes in with the next write; a write that takes nothing loses
// the batch, counted.
TEST_F(RecordQueueTest, ABatchCutShortKeepsItsWholeRecordsAndCompletesTheOneItCut) {
  constexpr int kCount = 20;
  constexpr std::size_t kPadding = 60;
  const std::size_t size = FixedRecordSize(kPadding);
  const std::size_t first =
      trace::kLengthFieldSize + trace::CipherLength(trace::kTraceLinePrefixLength + 5);
  struct Case {
    const char* what;
    std::size_t taken;  // of the batch's bytes, before the disk is full
    int cut;            // the record it cuts, -1 for none
  };
  const Case cases[] = {
      {"between two records", 8 * size, -1},
      {"inside a length field", 8 * size + 2, 8},
      {"inside a ciphertext", 8 * size + 30, 8},
      {"nothing", 0, -1},
      {"all of it, naming an error", kCount * size, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(Dir() / "q.log");
    WriteQueuedConfig("", "tracequeue=64");
    ASSERT_EQ(OpenMoxLogFile(kModule), 0);
    GatedWrites gate({platform::WriteResult{c.taken, platform::WriteError::kNoSpace}});
    environment_.SetWriteFaults(&gate);
    QueueBehindTheGate(environment_, gate, kCount, kPadding);
    const std::vector<std::size_t> sizes = gate.Sizes();
    ASSERT_GE(sizes.size(), 2u);
    EXPECT_EQ(sizes[1], kCount * size) << "the queued records go out in one write";

    std::vector<std::string> expected = {"first"};
    if (c.taken == 0) {
      expected.push_back("MoxTrace: 20 records lost: No space left on device");
    }
    for (int i = 0; c.taken != 0 && i < kCount; ++i) {
      if (i == c.cut) {
        char torn[trace::kMessageBufferSize];
        trace::FormatTornRecordNote(first + 8 * size,
                                    static_cast<std::uint32_t>(c.taken - 8 * size),
                                    static_cast<std::uint32_t>(size), torn);
        expected.emplace_back(torn);
        expected.emplace_back("MoxTrace: 1 records lost: No space left on device");
      } else {
        expected.push_back(FixedMessage(i, kPadding));
      }
    }
    const SearchedLog log = ReadSearching(ReadFileBytes(Dir() / "q.log"));
    std::vector<std::string> lines;
    for (const std::string& line : log.lines) {
      std::string message = line.substr(trace::kTraceLinePrefixLength);
      if (message.back() == '\n') {
        message.pop_back();
      }
      lines.push_back(message);
    }
    EXPECT_EQ(lines, expected);
    EXPECT_EQ(log.damaged, c.cut >= 0 ? 1 : 0);
    EXPECT_TRUE(RingFiles(Rings()).empty());
  }
}

// A batch that would take a capped log past its cap: the records before
// the cap fill the file, the rotation comes between the right two records,
// and the rest begin the new file after its rotation record.
TEST_F(RecordQueueTest, ARotationInsideABatchFallsAtTheCapsRecord) {
  constexpr int kCount = 500;
  constexpr std::size_t kPadding = 250;
  const std::size_t size = FixedRecordSize(kPadding);
  // Not a whole number of batches.
  constexpr std::uint64_t kCap = std::uint64_t{100} * 1024;
  ASSERT_GT(kCount * size, kCap);
  ASSERT_LT(kCount * size, 2 * kCap);
  WriteQueuedConfig("", "tracequeue=256\ntracemaxsize=100\ntracekeep=1");
  ASSERT_EQ(OpenMoxLogFile(kModule), 0);
  GatedWrites gate({});
  environment_.SetWriteFaults(&gate);
  QueueBehindTheGate(environment_, gate, kCount, kPadding);

  const std::uint64_t rotatedSize = fs::file_size(Dir() / "q.log.1");
  EXPECT_LE(rotatedSize, kCap);
  EXPECT_GT(rotatedSize + size, kCap) << "the file was rotated before its cap";
  std::vector<std::string> messages = Messages(Dir() / "q.log.1");
  const std::vector<std::string> newer = Messages(Dir() / "q.log");
  ASSERT_FALSE(newer.empty());
  EXPECT_EQ(newer[0].rfind("MoxTrace: rotation ", 0), 0u) << newer[0];
  messages.insert(messages.end(), newer.begin() + 1, newer.end());
  ASSERT_EQ(messages.size(), kCount + 1u);
  EXPECT_EQ(messages[0], "first");
  for (int i = 0; i < kCount; ++i) {
    EXPECT_EQ(messages[static_cast<std::size_t>(i) + 1], FixedMessage(i, kPadding));
  }
  for (const std::size_t n : gate.Sizes()) {
    EXPECT_LE(n, trace::kMaxBatchBytes);
  }
}

TEST_F(RecordQueueTest, WithoutARingTheModuleWritesSynchronouslyAndSaysWhy) {
  // Something that is no private folder stands where the rings would go.
  std::ofstream(Rings()) << "not a folder";
  WriteQueuedConfig("", "tracequeue=64");
  ASSERT_EQ(OpenMoxLogFile(kModule), 0);
  ASSERT_EQ(MoxLog(kModule, TRACE_LEVEL_INFO, "written at once"), 1);
  const std::vector<std::string> messages = Messages(Dir() / "q.log");
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].rfind("MoxTrace: queue not used: ring folder", 0), 0u)
      << messages[0];
  EXPECT_EQ(messages[1], "written at once");
}

// A child that fork() made has its parent's ring mapped and no writer
// thread: it writes synchronously, and its close and exit leave the
// parent's ring alone.
TEST_F(RecordQueueTest, AForkedChildWritesSynchronouslyAndLeavesTheParentsRing) {
  WriteQueuedConfig("", "tracequeue=64");
  ASSERT_EQ(OpenMoxLogFile(kModule), 0);
  WriteTaggedRecords(kModule, 'a', 20);
  const pid_t child = ::fork();
  if (child == 0) {
    int written = 0;
    for (int i = 0; i < 20; ++i) {
      written += MoxLog(kModule, TRACE_LEVEL_INFO, "child %d", i);
    }
    CloseMoxLogFile(kModule);
    std::exit(written == 20 ? 0 : 1);  // exit(), so that the exit drain runs too
  }
  ASSERT_GT(child, 0);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(RingFiles(Rings()).size(), 1u) << "the parent's ring is still there";
  WriteTaggedRecords(kModule, 'v', 20);
  CloseMoxLogFile(kModule);
  EXPECT_TRUE(RingFiles(Rings()).empty());
  std::vector<std::string> parent;
  int children = 0;
  for (const std::string& m : Messages(Dir() / "q.log")) {
    if (m.rfind("child ", 0) == 0) {
      EXPECT_EQ(m, "child " + std::to_string(children));
      ++children;
    } else {
      parent.push_back(m);
    }
  }
  EXPECT_EQ(children, 20);
  ExpectTaggedRecordsInOrder(parent, 20);
}

// A ring as a killed owner leaves it: header, then `records` from `tail`.
std::string LeftRingBytes(const std::string& logPath,
                          const std::vector<std::string>& records, std::uint64_t capacity,
                          std::uint64_t start, std::uint64_t appendFrom = 0) {
  std::string file(trace::kRingHeaderSize + capacity, '\0');
  auto put = [&file](std::size_t at, std::uint64_t v, int n) {
    for (int i = 0; i < n; ++i) {
      file[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (8 * i));
    }
  };
  std::memcpy(file.data(), trace::kRingMagic, sizeof trace::kRingMagic);
  put(8, trace::kRingVersion, 4);
  put(12, trace::kRingHeaderSize, 4);
  put(trace::kRingCapacityOffset, capacity, 8);
  put(trace::kRingOwnerOffset, 999999, 4);
  put(trace::kRingAppendFromOffset, appendFrom, 8);
  put(trace::kRingPathLengthOffset, logPath.size(), 4);
  std::memcpy(file.data() + trace::kRingPathOffset, logPath.data(), logPath.size());
  std::uint64_t head = start;
  for (const std::string& r : records) {
    for (const char c : r) {
      file[trace::kRingHeaderSize + static_cast<std::size_t>(head++ % capacity)] = c;
    }
  }
  put(trace::kRingTailOffset, start, 8);
  put(trace::kRingHeadOffset, head, 8);
  return file;
}

std::string Record(const std::string& line) {
  uint8_t bytes[trace::kMaxRecordSize];
  const std::size_t size = trace::EncodeRecord(line.data(), line.size(), kTestKey, bytes);
  return std::string(reinterpret_cast<const char*>(bytes), size);
}

TEST_F(RecordQueueTest, LeftRingsGoInOnceAndInOrderBeforeTheOpensRecords) {
  WriteQueuedConfig("", "");
  const std::string prefix = trace::RingNamePrefix(LogPath());
  std::vector<std::string> records;
  for (int i = 0; i < 40; ++i) {
    records.push_back(Record("[01:02:03:004]\tleft " + std::to_string(i)));
  }
  // The first waiting record reached the log before the kill: not again.
  { std::ofstream(Dir() / "q.log", std::ios::binary) << records[0]; }
  fs::create_directories(Rings());
  fs::permissions(Rings(), fs::perms::owner_all, fs::perm_options::replace);
  // Wraps around the ring's end.
  {
    std::ofstream(Rings() / (prefix + "1-4"), std::ios::binary)
        << LeftRingBytes(LogPath(), records, 4096, 4096 * 3 - 700);
  }
  // Not this log's: another path under the same name, a damaged header, a
  // live owner's.
  {
    std::ofstream(Rings() / (prefix + "2-4"), std::ios::binary)
        << LeftRingBytes(LogPath() + "x", records, 4096, 0);
  }
  std::string bad = LeftRingBytes(LogPath(), records, 4096, 0);
  bad[0] = 'X';
  { std::ofstream(Rings() / (prefix + "3-4"), std::ios::binary) << bad; }
  {
    std::ofstream(Rings() / (prefix + "4-4"), std::ios::binary)
        << LeftRingBytes(LogPath(), records, 4096, 0);
  }
  const int live = ::open((Rings() / (prefix + "4-4")).c_str(), O_RDONLY);
  ASSERT_EQ(::flock(live, LOCK_EX), 0);

  ASSERT_EQ(OpenMoxLogFile(kModule), 0);
  ASSERT_EQ(MoxLog(kModule, TRACE_LEVEL_INFO, "own"), 1);
  std::vector<std::string> messages = Messages(Dir() / "q.log");
  ASSERT_EQ(messages.size(), 41u);
  for (int i = 0; i < 40; ++i) {
    EXPECT_EQ(messages[static_cast<std::size_t>(i)], "left " + std::to_string(i));
  }
  EXPECT_EQ(messages[40], "own");
  std::vector<std::string> left = RingFiles(Rings());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left,
            (std::vector<std::string>{prefix + "2-4", prefix + "3-4", prefix + "4-4"}));
  ::close(live);
}

// A kill between a batch's write and the tail's move leaves the records of
// that write both in the log (from the mark on, the last of them perhaps cut
// short) and in the ring: the next open appends each of them once.
TEST_F(RecordQueueTest, RecoveryAppendsOnceWhatACutOffWriteLeftInBothPlaces) {
  std::vector<std::string> records;
  for (int i = 0; i < 10; ++i) {
    records.push_back(Record("[01:02:03:004]\tleft " + std::to_string(i)));
  }
  const std::string before = Record("[01:02:03:004]\tbefore");
  const std::string started = Record("[01:02:03:004]\tstarted anew");
  auto written = [&records](int n) {
    std::string bytes;
    for (int i = 0; i < n; ++i) {
      bytes += records[static_cast<std::size_t>(i)];
    }
    return bytes;
  };
  struct Case {
    const char* what;
    std::string log;      // the file at the path
    std::string rotated;  // its newest rotated file, when there is one
    std::vector<std::string> logAfter;
    int damaged;
  };
  std::vector<std::string> all = {"before"};
  for (int i = 0; i < 10; ++i) {
    all.push_back("left " + std::to_string(i));
  }
  std::vector<std::string> fromThree = {"started anew"};
  for (int i = 3; i < 10; ++i) {
    fromThree.push_back("left " + std::to_string(i));
  }
  const std::string cut = written(3).substr(0, records[0].size() * 2 + 20);
  std::vector<std::string> mended = {
      "before", "left 0", "left 1",
      "MoxTrace: torn record at offset " +
          std::to_string(before.size() + 2 * records[0].size()) + " completed (20 of " +
          std::to_string(records[2].size()) + " bytes were written)"};
  mended.insert(mended.end(), all.begin() + 3, all.end());
  const Case cases[] = {
      {"three whole records written", before + written(3), "", all, 0},
      {"the write cut inside its third record", before + cut, "", mended, 1},
      {"the file rotated since", started, before + written(3), fromThree, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteQueuedConfig("", "");
    fs::remove(Dir() / "q.log");
    fs::remove(Dir() / "q.log.1");
    { std::ofstream(Dir() / "q.log", std::ios::binary) << c.log; }
    if (!c.rotated.empty()) {
      std::ofstream(Dir() / "q.log.1", std::ios::binary) << c.rotated;
    }
    fs::create_directories(Rings());
    fs::permissions(Rings(), fs::perms::owner_all, fs::perm_options::replace);
    {
      std::ofstream(Rings() / (trace::RingNamePrefix(LogPath()) + "1-4"),
                    std::ios::binary)
          << LeftRingBytes(LogPath(), records, 4096, 0, before.size());
    }
    ASSERT_EQ(OpenMoxLogFile(kModule), 0);
    CloseMoxLogFile(kModule);
    const std::string after = ReadFileBytes(Dir() / "q.log");
    ExpectOnlyAppended(c.log, after);
    std::vector<std::string> lines;
    const SearchedLog log = ReadSearching(after);
    for (const std::string& line : log.lines) {
      std::string message = line.substr(trace::kTraceLinePrefixLength);
      if (message.back() == '\n') {
        message.pop_back();
      }
      lines.push_back(message);
    }
    EXPECT_EQ(lines, c.logAfter);
    EXPECT_EQ(log.damaged, c.damaged);
    if (!c.rotated.empty()) {
      EXPECT_EQ(ReadFileBytes(Dir() / "q.log.1"), c.rotated);
    }
    EXPECT_TRUE(RingFiles(Rings()).empty());
  }
}

TEST_F(RecordQueueTest, ARingThatDoesNotFrameStopsAtTheDamage) {
  WriteQueuedConfig("", "");
  const std::string prefix = trace::RingNamePrefix(LogPath());
  std::vector<std::string> records = {Record("[01:02:03:004]\tkept"),
                                      Record("[01:02:03:004]\tdamaged"),
                                      Record("[01:02:03:004]\tafter")};
  std::string file = LeftRingBytes(LogPath(), records, 4096, 0);
  const std::size_t second = trace::kRingHeaderSize + records[0].size();
  for (const auto& [what, value] : std::vector<std::pair<const char*, char>>{
           {"a length past the head", '\x7f'}, {"an implausible length", '\x03'}}) {
    SCOPED_TRACE(what);
    std::string damaged = file;
    damaged[second + (value == '\x7f' ? 1 : 0)] = value;
    fs::remove(Dir() / "q.log");
    fs::create_directories(Rings());
    fs::permissions(Rings(), fs::perms::owner_all, fs::perm_options::replace);
    { std::ofstream(Rings() / (prefix + "1-4"), std::ios::binary) << damaged; }
    ASSERT_EQ(OpenMoxLogFile(kModule), 0);
    CloseMoxLogFile(kModule);
    EXPECT_EQ(Messages(Dir() / "q.log"), std::vector<std::string>{"kept"});
    EXPECT_TRUE(RingFiles(Rings()).empty());
  }
}

// moxlog says that a log has a left ring, and with --rings reads its
// records after the log's; nothing of the ring changes.
TEST_F(RecordQueueTest, MoxlogTellsOfLeftRingsAndReadsThem) {
  const std::string prefix = trace::RingNamePrefix(LogPath());
  {
    std::ofstream(Dir() / "q.log", std::ios::binary)
        << Record("[01:02:03:004]\tin the log\n");
  }
  fs::create_directories(Rings());
  fs::permissions(Rings(), fs::perms::owner_all, fs::perm_options::replace);
  const std::string ring = LeftRingBytes(
      LogPath(),
      {Record("[01:02:03:005]\tin the ring\n"), Record("[01:02:03:006]\tand more\n")},
      4096, 4000);
  { std::ofstream(Rings() / (prefix + "1-4"), std::ios::binary) << ring; }
  ProgramSetup setup;
  setup.workDir = Dir();
  setup.logKey = kTestKeyHex;
  const ProgramResult plain = RunProgram(MOXLOG_PATH, {"decode", LogPath()}, setup);
  EXPECT_EQ(plain.status, 0) << plain.err;
  EXPECT_EQ(plain.out, "[01:02:03:004]\tin the log\n");
  EXPECT_NE(plain.err.find("left records for it in the ring " + prefix + "1-4"),
            std::string::npos)
      << plain.err;
  const ProgramResult withRings =
      RunProgram(MOXLOG_PATH, {"decode", "--rings", LogPath()}, setup);
  EXPECT_EQ(withRings.status, 0) << withRings.err;
  EXPECT_EQ(withRings.out,
            "[01:02:03:004]\tin the log\n[01:02:03:005]\tin the ring\n"
            "[01:02:03:006]\tand more\n");
  EXPECT_EQ(ReadFileBytes(Rings() / (prefix + "1-4")), ring);
}

// A left ring's records belong to their log wherever the log is read: in a
// folder, kept by --module, merged after the log's own records in its name;
// and they are read without any named file that another user could plant.
TEST_F(RecordQueueTest, MoxlogReadsALeftRingAsPartOfItsLog) {
  const std::string prefix = trace::RingNamePrefix(LogPath());
  {
    std::ofstream(Dir() / "q.log", std::ios::binary)
        << Record("[01:02:03:004]\tin the log\n")
        << Record("[01:02:03:007]\tlog later\n");
  }
  fs::create_directories(Rings());
  fs::permissions(Rings(), fs::perms::owner_all, fs::perm_options::replace);
  const std::string ring =
      LeftRingBytes(LogPath(), {Record("[01:02:03:005]\tin the ring\n")}, 4096, 4000);
  { std::ofstream(Rings() / (prefix + "1-4"), std::ios::binary) << ring; }
  // The name an earlier reader wrote its copy to, planted as a link to a
  // file of the person reading.
  // (Outside the log's folder, which is read whole.)
  const fs::path work = Dir() / "work";
  const fs::path temporary = Dir() / "tmp";
  fs::create_directories(work);
  fs::create_directories(temporary);
  { std::ofstream(work / "victim") << "keep me"; }
  fs::create_symlink(work / "victim", temporary / ("moxlog-" + prefix + "1-4"));
  SetEnvironment("TMPDIR", temporary.c_str());
  ProgramSetup setup;
  setup.workDir = work;
  setup.logKey = kTestKeyHex;
  const std::string folder = fs::path(LogPath()).parent_path().string() + "/";
  const std::string logLines = "[01:02:03:004]\tin the log\n[01:02:03:007]\tlog later\n";
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;  // a part of standard error
  };
  const Case cases[] = {
      {{"decode", folder}, logLines, "left records for it in the ring " + prefix + "1-4"},
      {{"decode", "--rings", folder},
       logLines + "[01:02:03:005]\tin the ring\n",
       LogPath() + ": reading the records it left in the ring " + prefix + "1-4"},
      {{"decode", "--rings", "--module", "q", LogPath()},
       logLines + "[01:02:03:005]\tin the ring\n",
       "in the ring " + prefix},
      {{"decode", "--rings", "--merge", LogPath()},
       "q.log: [01:02:03:004]\tin the log\nq.log: [01:02:03:005]\tin the ring\n"
       "q.log: [01:02:03:007]\tlog later\n",
       "in the ring " + prefix},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    const ProgramResult result = RunProgram(MOXLOG_PATH, c.args, setup);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, c.out);
    EXPECT_NE(result.err.find(c.err), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(temporary.string()), std::string::npos) << result.err;
  }
  SetEnvironment("TMPDIR", nullptr);
  EXPECT_EQ(ReadFileBytes(work / "victim"), "keep me");
  EXPECT_EQ(RingFiles(temporary), std::vector<std::string>{"moxlog-" + prefix + "1-4"});
  EXPECT_EQ(ReadFileBytes(Rings() / (prefix + "1-4")), ring);
}

}  // namespace
}  // namespace moxtrace::testing
