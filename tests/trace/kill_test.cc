// Logs that survive SIGKILL. A child process writes eight modules from
// eight threads (two pairs of them share a file) and is killed at random
// moments, round after round; each new child opens the modules again, which
// completes what the kill left torn at the end of a file. No byte that a
// kill left in a file may change or go afterwards. After a last clean run
// the framing must reach the end of every file that one stream writes, and
// a reader that searches past damage must find every module's records of
// every round without a gap. A second test kills a child inside the mend,
// between its check and its append.
//
// MOXTRACE_KILL_ROUNDS sets the number of kills (20), MOXTRACE_KILL_SEED
// repeats a run; the seed is printed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "TraceTestSupport.h"
#include "trace/Notes.h"
#include "trace/Rotation.h"
#include "trace/RotationPolicy.h"
#include "trace/TailRepair.h"

namespace moxtrace::testing {
namespace {

const char* const kFiles[] = {"pair-a.log", "pair-a.log", "pair-b.log", "pair-b.log",
                              "m4.log",     "m5.log",     "m6.log",     "m7.log"};
const char* const kDistinctFiles[] = {"pair-a.log", "pair-b.log", "m4.log",
                                      "m5.log",     "m6.log",     "m7.log"};

pid_t StartChild(const char* mode, int round, const char* tag = "") {
  const std::string program = (ExecutableDir() / "kill_child").string();
  const std::string roundText = "r" + std::to_string(round) + tag;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execl(program.c_str(), program.c_str(), mode, roundText.c_str(), nullptr);
    ::_exit(127);
  }
  return pid;
}

int WaitFor(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  return status;
}

unsigned EnvOr(const char* name, unsigned fallback) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  return value != nullptr ? static_cast<unsigned>(std::strtoul(value, nullptr, 10))
                          : fallback;
}

// Whether the length fields alone lead from the first byte to exactly the
// end: every one plausible, every record there whole.
bool FramingReachesTheEnd(const std::string& bytes) {
  std::size_t at = 0;
  while (at + trace::kLengthFieldSize <= bytes.size()) {
    uint32_t n = 0;
    for (std::size_t i = trace::kLengthFieldSize; i-- > 0;) {
      n = n << 8 | static_cast<unsigned char>(bytes[at + i]);
    }
    if (!trace::IsPlausibleCipherLength(n)) {
      return false;
    }
    at += trace::kLengthFieldSize + n;
  }
  return at == bytes.size();
}

bool IsTornNote(const std::string& line) {
  return line.compare(15, 31, "MoxTrace: torn record at offset") == 0;
}

// "MoxTrace: rotation <n>" only: the notes of a rotation put off or stopped
// begin with the same words and may come anywhere in a file.
bool IsRotationRecord(const std::string& line) {
  return trace::RotationSequenceOf(line) != 0;
}

class KillTest : public TraceLogTest {
 protected:
  KillTest() : TraceLogTest(/*setKey=*/false) {}
  void SetUp() override {
    TraceLogTest::SetUp();
    std::string config = "[GLOBALINFO]\nTraceFileRoot=$ROOT\n";
    for (int m = 0; m < 8; ++m) {
      config += std::string("[") + trace::ModuleName(m) +
                "]\ntracemode=open\ntracefilename=" + kFiles[m] + "\n";
    }
    WriteConfig(config);
    SetEnvironment(trace::kLogKeyVariable, kTestKeyHex);
  }
  void TearDown() override {
    SetEnvironment(trace::kLogKeyVariable, nullptr);
    TraceLogTest::TearDown();
  }
  // The ring folder `run`, and module 0 alone, queued, writing `file`.
  void QueueModuleZero(const fs::path& run, const char* file, int kib) const {
    fs::create_directories(run);
    fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
    SetEnvironment("XDG_RUNTIME_DIR", run.c_str());
    WriteConfig(std::string("[GLOBALINFO]\nTraceFileRoot=$ROOT\n[") +
                trace::ModuleName(0) + "]\ntracemode=open\ntracefilename=" + file +
                "\ntracequeue=" + std::to_string(kib) + "\n");
  }
};

TEST_F(KillTest, EveryRecordAfterAKillIsReadable) {
  const unsigned rounds = EnvOr("MOXTRACE_KILL_ROUNDS", 20);
  const unsigned seed = EnvOr("MOXTRACE_KILL_SEED", std::random_device{}());
  std::cout << "kill test: seed " << seed << ", " << rounds << " kills\n";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(2, 40);

  // Ends found torn after a kill, by file and offset: a child killed before
  // it opened a file leaves the same one to the next.
  std::set<std::pair<std::string, std::uint64_t>> tornTails;
  std::map<std::string, std::string> left;  // each file as the last kill left it
  for (unsigned round = 0; round < rounds; ++round) {
    const pid_t child = StartChild("log", static_cast<int>(round));
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ::kill(child, SIGKILL);
    const int status = WaitFor(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
    // What the kill left, and that the child before it only appended.
    for (const char* file : kDistinctFiles) {
      std::string bytes = ReadFileBytes(Dir() / file);
      ExpectOnlyAppended(left[file], bytes, file);
      const std::size_t start =
          bytes.size() > trace::kTailWindow ? bytes.size() - trace::kTailWindow : 0;
      const trace::TailCheck check =
          trace::CheckTail(std::string_view(bytes).substr(start), start, kTestKey);
      if (check.state == trace::TailState::kTorn) {
        tornTails.insert({file, check.recordAt});
      }
      left[file] = std::move(bytes);
    }
  }
  const pid_t clean = StartChild("clean", static_cast<int>(rounds));
  const int status = WaitFor(clean);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Each (module, round) runs 0, 1, 2, ... in its file; the clean run adds
  // five records of every module at the end.
  std::size_t records = 0;
  std::uintmax_t bytes = 0;
  int completed = 0;
  int damaged = 0;
  std::map<std::string, int> next;
  auto tornIn = [&tornTails](const std::string& file) {
    std::size_t count = 0;
    for (const auto& tear : tornTails) {
      count += tear.first == file ? 1u : 0u;
    }
    return count;
  };
  for (const char* file : kDistinctFiles) {
    const std::string content = ReadFileBytes(Dir() / file);
    ExpectOnlyAppended(left[file], content, file);
    bytes += content.size();
    const SearchedLog log = ReadSearching(content);
    damaged += log.damaged;
    int notes = 0;
    for (const std::string& line : log.lines) {
      if (IsTornNote(line)) {
        ++notes;
        continue;
      }
      std::istringstream words(line.substr(15));
      std::string module;
      std::string round;
      int i = -1;
      words >> module >> round >> i;
      int& expected = next[module.append(" ").append(round)];
      ASSERT_EQ(i, expected) << file << ": " << module;
      ++expected;
      ++records;
    }
    completed += notes;
    // A file of one stream is torn only at its end, and so always mended:
    // its framing is whole, and each damaged stretch is a completed record.
    // (In a shared file one stream's record can be torn with the other's
    // whole after it; that stays, and the reader searches past it.)
    // Each damaged stretch there is a tear that a kill left and the test
    // saw; each note follows one (a kill can tear a note in turn, which is
    // then completed and noted itself).
    if (file[0] == 'm') {
      EXPECT_TRUE(FramingReachesTheEnd(content)) << file;
      EXPECT_GE(log.damaged, notes) << file;
      EXPECT_LE(static_cast<std::size_t>(log.damaged), tornIn(file)) << file;
    }
  }
  for (int m = 0; m < 8; ++m) {
    EXPECT_EQ((next["m" + std::to_string(m) + " r" + std::to_string(rounds)]), 5) << m;
  }
  std::cout << "kill test: " << rounds << " kills, " << tornTails.size()
            << " torn tails left by them, " << completed << " completed, " << damaged
            << " damaged stretches in all, " << records << " records in " << bytes
            << " bytes checked, all readable, no byte removed\n";
}

// The bytes in all files of `dir` and its rotated files.
std::uintmax_t BytesIn(const fs::path& dir) {
  std::uintmax_t bytes = 0;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(dir, error)) {
    const std::uintmax_t size = entry.file_size(error);
    bytes += error ? 0 : size;
  }
  return bytes;
}

// What one round of the rotation kill test writes at least before its kill.
constexpr std::uintmax_t kRoundGrowth = std::uintmax_t{64} * 1024;

// Waits until the files of `dir` hold `growth` more bytes than now, for at
// most two seconds.
void WaitForGrowth(const fs::path& dir, std::uintmax_t growth) {
  const std::uintmax_t start = BytesIn(dir);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (BytesIn(dir) < start + growth && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Capped logs rotating every 256 KiB under two processes killed at random
// moments: one writes all eight modules from eight threads, the other the
// two pairs that share a file, so that four streams of two processes share
// each of those files and rotate them; modules 4 to 7 are one stream's
// each. Read oldest file first, every stream's records run without a gap
// or a repeat from wherever the removal of the oldest files left them; the
// files of one stream are whole by the framing after the last clean run.
// The streams of one shared file keep different counts of rotated files
// (9 and 2 for one pair, 3 and 7 for the other; 9 for the rest), so that
// each rotation removes what its stream does not keep: what stays must
// still be one unbroken stretch of every stream's records, and the files'
// rotation records, each the first record of its file, must number on
// without a restart. A case is one line of this table.
constexpr int kKeptCounts[] = {9, 2, 3, 7, 9, 9, 9, 9};

TEST_F(KillTest, RotatingLogsLoseAndRepeatNothing) {
  std::string config = "[GLOBALINFO]\nTraceFileRoot=$ROOT\ntracemaxsize=256\n";
  for (int m = 0; m < 8; ++m) {
    config += std::string("[") + trace::ModuleName(m) +
              "]\ntracemode=open\ntracefilename=" + kFiles[m] +
              "\ntracekeep=" + std::to_string(kKeptCounts[m]) + "\n";
  }
  WriteConfig(config);
  const unsigned rounds = EnvOr("MOXTRACE_KILL_ROUNDS", 20);
  const unsigned seed = EnvOr("MOXTRACE_KILL_SEED", std::random_device{}());
  std::cout << "rotation kill test: seed " << seed << ", " << rounds << " rounds\n";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(5, 60);
  for (unsigned round = 0; round < rounds; ++round) {
    const pid_t all = StartChild("log", static_cast<int>(round), "a");
    const pid_t pairs = StartChild("log-pairs", static_cast<int>(round), "b");
    ASSERT_GT(all, 0);
    ASSERT_GT(pairs, 0);
    // Each round writes a share of the cap before its kill, however slow the
    // build (a sanitizer's runs far slower), so that the logs rotate.
    WaitForGrowth(Dir(), kRoundGrowth);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ::kill(all, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random) / 5));
    ::kill(pairs, SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(WaitFor(all)));
    EXPECT_TRUE(WIFSIGNALED(WaitFor(pairs)));
  }
  const int status = WaitFor(StartChild("clean", static_cast<int>(rounds)));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::size_t records = 0;
  int rotations = 0;  // the highest sequence: the busiest log's rotations
  int damaged = 0;
  int files = 0;
  std::size_t largestOwn = 0;
  std::size_t largestShared = 0;
  for (const char* name : kDistinctFiles) {
    std::map<std::string, int> next;  // by module and round
    // The sequence of the last file read that began with one, and how many
    // files without one have been read since.
    std::uint64_t lastSequence = 0;
    std::uint64_t filesWithout = 0;
    for (int n = trace::kMaxKeep; n >= 0; --n) {
      const std::string path = n == 0 ? (Dir() / name).string()
                                      : trace::RotatedPath((Dir() / name).string(), n);
      if (!fs::exists(path)) {
        continue;
      }
      ++files;
      const std::string content = ReadFileBytes(path);
      if (name[0] == 'm') {
        EXPECT_TRUE(FramingReachesTheEnd(content)) << path;
      }
      // A file of one stream goes past its cap by at most one record.
      if (name[0] == 'm') {
        EXPECT_LE(content.size(), std::size_t{256} * 1024 + trace::kMaxRecordSize)
            << path;
        largestOwn = std::max(largestOwn, content.size());
      }
      const SearchedLog log = ReadSearching(content);
      if (name[0] != 'm') {
        // Shared by four streams: each may append one step before it looks.
        // A rotating stream that holds the lock past the others' wait (a
        // stall on a loaded machine, as a stopped process) puts their
        // rotation off, and the file then says so.
        const bool putOff =
            std::any_of(log.lines.begin(), log.lines.end(), [](const std::string& line) {
              return line.find("MoxTrace: rotation put off: ") != std::string::npos;
            });
        if (!putOff) {
          EXPECT_LE(content.size(), std::size_t{256} * 1024 + 4 * trace::kRecheckBytes +
                                        trace::kMaxRecordSize)
              << path;
        }
        largestShared = std::max(largestShared, content.size());
      }
      damaged += log.damaged;
      ASSERT_FALSE(log.lines.empty()) << path;
      if (IsRotationRecord(log.lines.front())) {
        const std::uint64_t sequence = trace::RotationSequenceOf(log.lines.front());
        if (lastSequence != 0) {
          EXPECT_EQ(sequence, lastSequence + filesWithout + 1)
              << path << " numbered wrong";
        }
        lastSequence = sequence;
        filesWithout = 0;
      } else {
        ++filesWithout;
      }
      for (std::size_t at = 0; at < log.lines.size(); ++at) {
        const std::string& line = log.lines[at];
        if (IsTornNote(line) || IsRotationRecord(line)) {
          if (IsRotationRecord(line)) {
            EXPECT_EQ(at, 0u) << path << ": a rotation record that is not the first";
            rotations =
                std::max(rotations, static_cast<int>(trace::RotationSequenceOf(line)));
          }
          continue;
        }
        std::istringstream words(line.substr(15));
        std::string module;
        std::string roundTag;
        int i = -1;
        words >> module >> roundTag >> i;
        const std::string key = module.append(" ").append(roundTag);
        const auto seen = next.find(key);
        if (seen != next.end()) {
          ASSERT_EQ(i, seen->second) << path << ": " << key << " lost or repeated";
        }
        next[key] = i + 1;
        ++records;
      }
    }
    // The clean run's five records of each module close every file.
    for (int m = 0; m < 8; ++m) {
      if (std::string(kFiles[m]) == name) {
        EXPECT_EQ((next["m" + std::to_string(m) + " r" + std::to_string(rounds)]), 5)
            << name;
      }
    }
  }
  EXPECT_GT(rotations, 0);
  std::cout << "rotation kill test: " << rounds << " rounds of two processes, "
            << rotations << " rotations of the busiest log, " << files
            << " files left, the largest of one stream " << largestOwn
            << " bytes, of four streams " << largestShared << " bytes, " << records
            << " records, " << damaged << " damaged stretches, none lost or repeated\n";
}

// Waits until `file` holds `growth` more bytes than now or is another file
// (rotated meanwhile), for at most two seconds. (The bytes of the whole set
// stop growing once the oldest files are removed.)
void WaitForWrites(const fs::path& file, std::uintmax_t growth) {
  struct stat start {};
  (void)::stat(file.c_str(), &start);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (;;) {
    struct stat now {};
    const bool there = ::stat(file.c_str(), &now) == 0;
    if ((there && (now.st_ino != start.st_ino ||
                   static_cast<std::uintmax_t>(now.st_size) >=
                       static_cast<std::uintmax_t>(start.st_size) + growth)) ||
        std::chrono::steady_clock::now() >= deadline) {
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// One capped module written from fourteen threads while two more close and
// open it, killed at random moments, round after round: the process never
// dies of anything but the kill, every file of the set frames whole to its
// end after the last clean run, and each thread's records stand in order
// with none repeated. MOXTRACE_KILL_ROUNDS and MOXTRACE_KILL_SEED as above
// (for a full run: MOXTRACE_KILL_ROUNDS=500).
TEST_F(KillTest, OneModuleOnSixteenThreadsWithClosesUnderKills) {
  WriteConfig(
      "[GLOBALINFO]\nTraceFileRoot=$ROOT\n"
      "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=m4.log\n"
      "tracemaxsize=64\ntracekeep=4\n");
  const unsigned rounds = EnvOr("MOXTRACE_KILL_ROUNDS", 20);
  const unsigned seed = EnvOr("MOXTRACE_KILL_SEED", std::random_device{}());
  std::cout << "one-module kill test: seed " << seed << ", " << rounds << " rounds\n";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(1, 30);
  for (unsigned round = 0; round < rounds; ++round) {
    const pid_t child = StartChild("one-module", static_cast<int>(round));
    ASSERT_GT(child, 0);
    WaitForWrites(Dir() / "m4.log", kRoundGrowth / 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ::kill(child, SIGKILL);
    const int status = WaitFor(child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;
  }
  const int status = WaitFor(StartChild("clean-one", static_cast<int>(rounds)));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::size_t records = 0;
  std::map<std::string, int> next;  // by round and thread
  const std::string path = (Dir() / "m4.log").string();
  for (int n = trace::kMaxKeep; n >= 0; --n) {
    const std::string file = n == 0 ? path : trace::RotatedPath(path, n);
    if (!fs::exists(file)) {
      continue;
    }
    const std::string content = ReadFileBytes(file);
    EXPECT_TRUE(FramingReachesTheEnd(content)) << file;
    const SearchedLog log = ReadSearching(content);
    EXPECT_EQ(log.damaged, 0) << file;
    for (const std::string& line : log.lines) {
      if (line.compare(15, 10, "MoxTrace: ") == 0) {
        continue;
      }
      std::istringstream words(line.substr(15));
      std::string module;
      std::string roundTag;
      std::string thread;
      int i = -1;
      words >> module >> roundTag >> thread >> i;
      ASSERT_EQ(module, "m4") << file << ": " << line;
      const std::string key = roundTag.append(" ").append(thread);
      const auto seen = next.find(key);
      if (seen != next.end()) {
        ASSERT_GE(i, seen->second) << file << ": " << key << " repeated or out of order";
      }
      next[key] = i + 1;
      ++records;
    }
  }
  EXPECT_EQ(next[std::string("r").append(std::to_string(rounds)).append(" w0")], 5);
  std::cout << "one-module kill test: " << rounds << " rounds, " << records
            << " records left in order, none repeated\n";
}

// Queued modules under kills at random moments: six threads on four queued
// modules (two pairs of them share a file, two threads share a module), each
// counting in a file what MoxLog acknowledged. Each next child's opens
// append what the rings of the killed one held, and a last clean run the
// rest. Every acknowledged record is then in its log exactly once, and each
// thread's records of a round run 0, 1, 2, ... without a gap or a repeat.
// The writer threads append batches of records, so kills fall inside and
// between the writes of batches too (the test after this one stops one at
// chosen bytes). The full-size run: MOXTRACE_KILL_ROUNDS=1000.
TEST_F(KillTest, QueuedModulesKeepEveryAcknowledgedRecordOnce) {
  const fs::path run = Dir() / "run";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  SetEnvironment("XDG_RUNTIME_DIR", run.c_str());
  const char* const files[] = {"qa.log", "qa.log", "qb.log", "qb.log"};
  std::string config = "[GLOBALINFO]\nTraceFileRoot=$ROOT\ntracequeue=16\n";
  for (int m = 0; m < 4; ++m) {
    config += std::string("[") + trace::ModuleName(m) +
              "]\ntracemode=open\ntracefilename=" + files[m] + "\n";
  }
  WriteConfig(config);
  const unsigned rounds = EnvOr("MOXTRACE_KILL_ROUNDS", 30);
  const unsigned seed = EnvOr("MOXTRACE_KILL_SEED", std::random_device{}());
  std::cout << "queued kill test: seed " << seed << ", " << rounds << " kills\n";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(2, 30);
  constexpr unsigned kThreads = 6;
  std::map<std::string, unsigned> acknowledged;  // "q<t> r<round>"
  for (unsigned round = 0; round < rounds; ++round) {
    const fs::path acks = Dir() / "acks";
    {
      std::ofstream(acks, std::ios::binary)
          << std::string(kThreads * sizeof(unsigned), '\0');
    }
    SetEnvironment("MOXTRACE_TEST_ACKS", acks.c_str());
    const pid_t child = StartChild("queued", static_cast<int>(round));
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ::kill(child, SIGKILL);
    const int status = WaitFor(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
    const std::string counts = ReadFileBytes(acks);
    ASSERT_EQ(counts.size(), kThreads * sizeof(unsigned));
    for (unsigned t = 0; t < kThreads; ++t) {
      unsigned count = 0;
      std::memcpy(&count, counts.data() + t * sizeof(unsigned), sizeof count);
      acknowledged["q" + std::to_string(t) + " r" + std::to_string(round)] = count;
    }
  }
  SetEnvironment("MOXTRACE_TEST_ACKS", nullptr);
  const pid_t clean = StartChild("clean-queued", static_cast<int>(rounds));
  const int status = WaitFor(clean);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::is_empty(run / "moxtrace")) << "a ring was left";

  std::map<std::string, unsigned> next;
  std::size_t records = 0;
  for (const char* file : {"qa.log", "qb.log"}) {
    const std::vector<std::string> lines =
        ReadSearching(ReadFileBytes(Dir() / file)).lines;
    for (std::size_t at = 0; at < lines.size(); ++at) {
      const std::string& line = lines[at];
      if (line.compare(15, 10, "MoxTrace: ") == 0) {
        continue;  // a completed tear, a loss for want of room
      }
      std::istringstream words(line.substr(15));
      std::string thread;
      std::string round;
      unsigned i = 0;
      words >> thread >> round >> i;
      unsigned& expected = next[thread.append(" ").append(round)];
      ASSERT_EQ(i, expected) << file << ": " << line << " after "
                             << lines[at > 0 ? at - 1 : 0].substr(0, 60) << " / "
                             << lines[at > 1 ? at - 2 : 0].substr(0, 60);
      ++expected;
      ++records;
    }
  }
  unsigned acknowledgedInAll = 0;
  for (const auto& [who, count] : acknowledged) {
    EXPECT_GE(next[who], count) << who << ": an acknowledged record is missing";
    acknowledgedInAll += count;
  }
  std::cout << "queued kill test: " << rounds << " kills, " << acknowledgedInAll
            << " acknowledged records, " << records << " records in the logs\n";
  SetEnvironment("XDG_RUNTIME_DIR", nullptr);
}

// A kill inside the write of a batch, once part of it is in the log: the
// next open completes the record the kill cut (if it cut one) and appends
// from the ring only the records the log does not hold whole, so that each
// record stands once, in order.
TEST_F(KillTest, AKillInsideABatchsWriteGivesEachRecordOnce) {
  const fs::path run = Dir() / "run";
  QueueModuleZero(run, "kb.log", 64);
  for (const char* cut : {"boundary", "length", "cipher"}) {
    SCOPED_TRACE(cut);
    fs::remove(Dir() / "kb.log");
    SetEnvironment("MOXTRACE_TEST_CUT", cut);
    const int killed = WaitFor(StartChild("kill-in-batch", 0));
    ASSERT_TRUE(WIFSIGNALED(killed)) << killed;
    ASSERT_FALSE(fs::is_empty(run / "moxtrace")) << "the kill leaves the ring";
    const std::string before = ReadFileBytes(Dir() / "kb.log");
    const int status = WaitFor(StartChild("reopen-queued", 1));
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_TRUE(fs::is_empty(run / "moxtrace")) << "a ring was left";
    const std::string after = ReadFileBytes(Dir() / "kb.log");
    ExpectOnlyAppended(before, after);
    EXPECT_TRUE(FramingReachesTheEnd(after));
    const SearchedLog log = ReadSearching(after);
    const bool torn = std::strcmp(cut, "boundary") != 0;
    EXPECT_EQ(log.damaged, torn ? 1 : 0);
    unsigned next = 0;
    for (const std::string& line : log.lines) {
      if (torn && IsTornNote(line) && next == 21) {
        continue;  // the record the kill cut, completed: it follows from the ring
      }
      EXPECT_EQ(line.substr(15, 6), "k " + std::to_string(1000 + next).substr(1) + " ")
          << line;
      ++next;
    }
    EXPECT_EQ(next, 51u);
  }
  SetEnvironment("MOXTRACE_TEST_CUT", nullptr);
  SetEnvironment("XDG_RUNTIME_DIR", nullptr);
}

// Two processes write one log through queued modules at once. Each batch is
// one write of the log: the records of each write stand together in the
// log, with no record of the other process among them, and every record of
// both is there, in order.
TEST_F(KillTest, TwoProcessesQueuedOnOneLogKeepEachBatchWhole) {
  const fs::path run = Dir() / "run";
  QueueModuleZero(run, "shared.log", 2048);
  const std::string tags[] = {"a", "b"};
  pid_t children[2] = {};
  for (int c = 0; c < 2; ++c) {
    SetEnvironment("MOXTRACE_TEST_WRITES", (Dir() / ("writes-" + tags[c])).c_str());
    children[c] = StartChild("share-queued", 0, tags[c].c_str());
    ASSERT_GT(children[c], 0);
  }
  SetEnvironment("MOXTRACE_TEST_WRITES", nullptr);
  for (const pid_t child : children) {
    const int status = WaitFor(child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  const std::string bytes = ReadFileBytes(Dir() / "shared.log");
  ASSERT_TRUE(FramingReachesTheEnd(bytes));
  // Each process's records in the log's order: where, how long, which.
  struct Placed {
    std::size_t at;
    std::size_t size;
  };
  std::map<std::string, std::vector<Placed>> placed;
  std::string line;
  std::string previous;
  unsigned turns = 0;  // records that follow one of the other process
  for (std::size_t at = 0, next = 0; at < bytes.size(); at = next) {
    ASSERT_EQ(trace::ReadRecord(bytes, at, kTestKey, &line, &next),
              trace::RecordStatus::kOk);
    std::istringstream words(line.substr(15));
    std::string who;
    unsigned number = 0;
    words >> who >> number;
    turns += !previous.empty() && who != previous ? 1u : 0u;
    previous = who;
    std::vector<Placed>& mine = placed[who];
    ASSERT_EQ(number, mine.size())
        << who << ": a record missing, repeated or out of order";
    mine.push_back(Placed{at, next - at});
  }
  for (const std::string& tag : tags) {
    SCOPED_TRACE(tag);
    const std::vector<Placed>& mine = placed["sr0" + tag];
    ASSERT_EQ(mine.size(), 5000u);
    const std::string sizes = ReadFileBytes(Dir() / ("writes-" + tag));
    ASSERT_EQ(sizes.size() % sizeof(std::uint64_t), 0u);
    // The writes, in order, take the records in order; within one write
    // each record follows the one before it in the log.
    std::size_t record = 0;
    std::size_t batched = 0;
    for (std::size_t w = 0; w < sizes.size() / sizeof(std::uint64_t); ++w) {
      std::uint64_t size = 0;
      std::memcpy(&size, sizes.data() + w * sizeof size, sizeof size);
      const std::size_t first = record;
      std::uint64_t covered = 0;
      for (; covered < size && record < mine.size(); ++record) {
        if (record > first) {
          ASSERT_EQ(mine[record].at, mine[record - 1].at + mine[record - 1].size)
              << "write " << w << ": another record inside it";
        }
        covered += mine[record].size;
      }
      ASSERT_EQ(covered, size) << "write " << w << " is no run of whole records";
      batched = std::max(batched, record - first);
    }
    EXPECT_EQ(record, mine.size());
    EXPECT_GT(batched, 1u) << "no write held more than one record";
    std::cout << "process " << tag << ": " << sizes.size() / sizeof(std::uint64_t)
              << " writes, up to " << batched << " records in one\n";
  }
  std::cout << "two processes on one log: " << turns << " turns between them\n";
  SetEnvironment("XDG_RUNTIME_DIR", nullptr);
}

// A process that returns from main with a queued module open: its ring is
// drained into the log at exit, and no ring is left.
TEST_F(KillTest, AnExitDrainsTheQueuedModules) {
  const fs::path run = Dir() / "run";
  fs::create_directories(run);
  fs::permissions(run, fs::perms::owner_all, fs::perm_options::replace);
  SetEnvironment("XDG_RUNTIME_DIR", run.c_str());
  WriteConfig(std::string("[GLOBALINFO]\nTraceFileRoot=$ROOT\n[") + trace::ModuleName(0) +
              "]\ntracemode=open\ntracefilename=q.log\ntracequeue=4\n");
  const int status = WaitFor(StartChild("exit-queued", 0));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(fs::is_empty(run / "moxtrace")) << "a ring was left";
  unsigned next[2] = {0, 0};
  for (const std::string& line : ReadTraceLines(Dir() / "q.log")) {
    if (line.compare(15, 10, "MoxTrace: ") == 0) {
      continue;  // a loss for want of room: the record was tried again
    }
    const unsigned t = line[16] == '1' ? 1 : 0;
    EXPECT_EQ(line.substr(15),
              "q" + std::to_string(t) + " r0 " + std::to_string(next[t]) + "\n");
    ++next[t];
  }
  EXPECT_EQ(next[0], 250u);
  EXPECT_EQ(next[1], 250u);
  SetEnvironment("XDG_RUNTIME_DIR", nullptr);
}

TEST_F(KillTest, AKillInsideTheMendRemovesNothing) {
  // A log of module 4 with a torn tail: records, then part of one more.
  std::string before;
  for (int i = 0; i < 4; ++i) {
    const std::string line = "[01:02:03:004]\tm4 old " + std::to_string(i) + " " +
                             std::string(200, 'o') + "\n";
    uint8_t record[trace::kMaxRecordSize];
    const std::size_t size =
        trace::EncodeRecord(line.data(), line.size(), kTestKey, record);
    before.append(reinterpret_cast<const char*>(record), i < 3 ? size : 60);
  }
  std::ofstream(Dir() / "m4.log", std::ios::binary) << before;
  // Killed after the check, before the append: nothing has changed.
  const int killed = WaitFor(StartChild("kill-in-mend", 0));
  ASSERT_TRUE(WIFSIGNALED(killed)) << killed;
  EXPECT_EQ(ReadFileBytes(Dir() / "m4.log"), before);

  // The next open mends it.
  const int status = WaitFor(StartChild("clean", 1));
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  const std::string after = ReadFileBytes(Dir() / "m4.log");
  ExpectOnlyAppended(before, after);
  EXPECT_TRUE(FramingReachesTheEnd(after));
  const SearchedLog log = ReadSearching(after);
  EXPECT_EQ(log.damaged, 1);
  ASSERT_EQ(log.lines.size(), 3u + 1u + 5u);
  EXPECT_NE(log.lines[3].find("MoxTrace: torn record at offset " +
                              std::to_string(before.size() - 60) + " completed (60 of "),
            std::string::npos)
      << log.lines[3];
}

}  // namespace
}  // namespace moxtrace::testing
