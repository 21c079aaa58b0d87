// Queued modules on Windows: the round trip, a ring that cannot be made, and
// host processes that end in each way a host ends: TerminateProcess at
// random moments, ExitProcess amid writers, FreeLibrary with and without a
// close. Every record MoxLog acknowledged must reach the log once, in order
// per thread: at once, from the detach at the exit, or from the ring a
// killed process left, at the next open.
//
// MOXTRACE_KILL_ROUNDS sets the number of kills (20; the full-size run is
// MOXTRACE_KILL_ROUNDS=1000), MOXTRACE_KILL_SEED repeats a run; the seed is
// printed.
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "MoxTrace.h"
#include "windows/HostLogFiles.h"
#include "windows/ProcessThreads.h"

namespace {

namespace fs = std::filesystem;
using moxtrace::test::ExecutableDir;
using moxtrace::test::ReadBytes;
using moxtrace::test::ThreadIds;

const unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
constexpr int kHostThreads = 4;

// A record a kill tore and the next open completed does not decipher: it
// is skipped.
std::vector<std::string> ReadMessages(const fs::path& path) {
  return moxtrace::test::ReadMessages(path, kKey, moxtrace::test::Undecipherable::kSkip);
}

bool IsNote(const std::string& message) { return message.rfind("MoxTrace: ", 0) == 0; }

struct Ended {
  bool ended = false;
  DWORD code = 0;
};

// Runs queue_host with `mode`; with `killAfter` set, kills it by
// TerminateProcess that many milliseconds after it started (or after it set
// `ready`, when given) unless it ended first.
Ended RunHost(const std::string& mode, const std::string& round, int killAfter = -1,
              HANDLE ready = nullptr) {
  std::string command =
      "\"" + (ExecutableDir() / "queue_host.exe").string() + "\" " + mode + " " + round;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return {};
  }
  if (killAfter >= 0) {
    if (ready != nullptr) {
      const HANDLE waits[2] = {ready, process.hProcess};
      ::WaitForMultipleObjects(2, waits, FALSE, 20000);
    }
    // A random moment of the host's life: not a wait for anything.
    std::this_thread::sleep_for(std::chrono::milliseconds(killAfter));
    ::TerminateProcess(process.hProcess, 99);
  }
  // A generous bound: a host ends in well under a second.
  Ended result;
  result.ended = ::WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0;
  if (!result.ended) {
    ::TerminateProcess(process.hProcess, 98);
    ::WaitForSingleObject(process.hProcess, INFINITE);
  }
  ::GetExitCodeProcess(process.hProcess, &result.code);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  return result;
}

class QueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = ExecutableDir() / "logs-queue";
    temp_ = ExecutableDir() / "temp-queue";
    fs::remove_all(dir_);
    fs::remove_all(temp_);
    fs::create_directories(dir_);
    fs::create_directories(temp_);
    // The rings go to the temporary folder, this test's and its hosts'.
    ASSERT_TRUE(::SetEnvironmentVariableA("TMP", temp_.string().c_str()));
    ASSERT_TRUE(
        ::SetEnvironmentVariableA("MOXTRACE_TEST_ACKS", AcksFile().string().c_str()));
    // Modules 0 and 1 share one file; module 2 is this process's own.
    std::ofstream(ExecutableDir() / "MoxTraceCfg.ini", std::ios::binary)
        << "[GLOBALINFO]\nTraceFileRoot=" << dir_.string() << "\\\ntracequeue=16\n"
        << "[AUDIO_MAIN_MODULE]\ntracemode=open\ntracefilename=qa.log\n"
        << "[AUDIO_ENGINE_MODULE]\ntracemode=open\ntracefilename=qa.log\n"
        << "[AUDIO_QOS_MODULE]\ntracemode=open\ntracefilename=own.log\n";
    ASSERT_EQ(MoxSetLogKey(kKey), 1);
  }
  void TearDown() override {
    ::SetEnvironmentVariableA("MOXTRACE_TEST_ACKS", nullptr);
    fs::remove(ExecutableDir() / "MoxTraceCfg.ini");
    fs::remove_all(dir_);
    fs::remove_all(temp_);
  }

  fs::path AcksFile() const { return ExecutableDir() / "acks"; }
  // The ring folder, "MoxTrace-<the user's SID>" in the temporary folder.
  fs::path Rings() const {
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(temp_, error)) {
      if (entry.path().filename().string().rfind("MoxTrace-S-", 0) == 0) {
        return entry.path();
      }
    }
    return temp_ / "no ring folder";
  }
  bool AnyRing() const { return !RingNames().empty(); }
  // The files of the ring folder, for a failure's message.
  std::string RingNames() const {
    std::string names;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(Rings(), error)) {
      names += entry.path().filename().string() + " ";
    }
    return names;
  }

  void ClearAcks() const {
    std::ofstream(AcksFile(), std::ios::binary)
        << std::string(kHostThreads * sizeof(LONG), '\0');
  }
  // What the last host acknowledged, by thread, as "q<t> <round>".
  void TakeAcks(const std::string& round) {
    const std::string counts = ReadBytes(AcksFile());
    ASSERT_EQ(counts.size(), kHostThreads * sizeof(LONG));
    for (int t = 0; t < kHostThreads; ++t) {
      LONG count = 0;
      std::memcpy(&count, counts.data() + static_cast<std::size_t>(t) * sizeof(LONG),
                  sizeof count);
      acknowledged_["q" + std::to_string(t) + " " + round] = static_cast<unsigned>(count);
    }
  }

  // Every acknowledged record in qa.log exactly once, each thread's records
  // of a round 0, 1, 2, ... without a gap or a repeat. The records found.
  unsigned ExpectEveryAcknowledgedRecordOnce() {
    unsigned records = 0;
    std::map<std::string, unsigned> next;
    for (const std::string& message : ReadMessages(dir_ / "qa.log")) {
      if (IsNote(message)) {
        continue;  // a completed tear, a loss for want of room
      }
      std::istringstream words(message);
      std::string thread;
      std::string round;
      unsigned i = 0;
      words >> thread >> round >> i;
      unsigned& expected = next[thread + " " + round];
      if (i != expected) {
        ADD_FAILURE() << "expected " << expected << ": " << message.substr(0, 40);
        return records;
      }
      ++expected;
      ++records;
    }
    for (const auto& [who, count] : acknowledged_) {
      EXPECT_GE(next[who], count) << who << ": an acknowledged record is missing";
    }
    return records;
  }

  unsigned AcknowledgedInAll() const {
    unsigned all = 0;
    for (const auto& entry : acknowledged_) {
      all += entry.second;
    }
    return all;
  }

  fs::path dir_;
  fs::path temp_;
  std::map<std::string, unsigned> acknowledged_;
};

// Two threads on one queued module, in three opens: their records in
// order, the ring gone with each close, and the writer thread with it; each
// open has a writer of its own.
TEST_F(QueueTest, QueuedRecordsReachTheLogInOrderAndTheCloseEndsTheWriter) {
  constexpr int kEach = 2000;
  constexpr int kOpens = 3;
  for (int open = 0; open < kOpens; ++open) {
    const std::set<DWORD> before = ThreadIds();
    ASSERT_EQ(OpenMoxLogFile(AUDIO_QOS_MODULE), 0);
    HANDLE writer = nullptr;
    for (const DWORD id : ThreadIds()) {
      if (before.count(id) == 0) {
        writer = ::OpenThread(SYNCHRONIZE, FALSE, id);
      }
    }
    ASSERT_NE(writer, nullptr) << "no writer thread";
    EXPECT_TRUE(AnyRing()) << "no ring while the module is open";
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t) {
      threads.emplace_back([t, open] {
        for (int i = 0; i < kEach;) {
          i += MoxLog(AUDIO_QOS_MODULE, TRACE_LEVEL_INFO, "t%d %d %d", t, open, i);
        }
      });
    }
    for (std::thread& thread : threads) {
      thread.join();
    }
    EXPECT_EQ(CloseMoxLogFile(AUDIO_QOS_MODULE), 1);
    EXPECT_EQ(RingNames(), "");
    // Ended with no join: the close only told it.
    EXPECT_EQ(::WaitForSingleObject(writer, 20000), WAIT_OBJECT_0);
    ::CloseHandle(writer);
  }

  int next[2][kOpens] = {};
  for (const std::string& message : ReadMessages(dir_ / "own.log")) {
    if (IsNote(message)) {
      // The ring was full: that record was refused, and tried again.
      EXPECT_NE(message.find(" records lost: queue full"), std::string::npos) << message;
      continue;
    }
    std::istringstream words(message.substr(1));
    int t = 0;
    int open = 0;
    int i = 0;
    words >> t >> open >> i;
    ASSERT_TRUE(t >= 0 && t < 2 && open >= 0 && open < kOpens) << message;
    ASSERT_EQ(i, next[t][open]) << message;
    ++next[t][open];
  }
  for (int open = 0; open < kOpens; ++open) {
    EXPECT_EQ(next[0][open], kEach);
    EXPECT_EQ(next[1][open], kEach);
  }
}

// Another process's open of the same log leaves the ring of a live owner
// alone: its lock says that the owner lives. Its records reach the log once,
// from the owner.
TEST_F(QueueTest, AnotherOpenLeavesTheRingOfALiveOwnerAlone) {
  ASSERT_EQ(OpenMoxLogFile(AUDIO_MAIN_MODULE), 0);
  const std::string own = RingNames();
  ASSERT_NE(own, "");
  for (int i = 0; i < 100;) {
    i += MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "q9 live %d", i);
  }
  const Ended other = RunHost("clean", "c");
  ASSERT_TRUE(other.ended);
  EXPECT_EQ(other.code, 0u);
  EXPECT_EQ(RingNames(), own) << "the ring was taken from its owner";
  // Not even marked: a recovery clears the magic of a ring it takes. (The
  // owner lets others open its ring only when they let it be deleted.)
  HANDLE ring =
      ::CreateFileA((Rings() / own.substr(0, own.size() - 1)).string().c_str(),
                    GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(ring, INVALID_HANDLE_VALUE);
  char magic[9] = {};
  DWORD got = 0;
  EXPECT_TRUE(::ReadFile(ring, magic, 8, &got, nullptr));
  ::CloseHandle(ring);
  EXPECT_STREQ(magic, "MOXRING1");
  for (int i = 100; i < 200;) {
    i += MoxLog(AUDIO_MAIN_MODULE, TRACE_LEVEL_INFO, "q9 live %d", i);
  }
  EXPECT_EQ(CloseMoxLogFile(AUDIO_MAIN_MODULE), 1);
  acknowledged_["q9 live"] = 200;
  EXPECT_EQ(ExpectEveryAcknowledgedRecordOnce(), 200u);
}

// A temporary folder where no ring folder can be made: the module writes
// synchronously, and its first record says why.
TEST_F(QueueTest, WithoutARingFolderTheModuleWritesSynchronouslyAndSaysWhy) {
  const fs::path notAFolder = temp_ / "file";
  std::ofstream(notAFolder) << "x";
  ASSERT_TRUE(::SetEnvironmentVariableA("TMP", notAFolder.string().c_str()));
  ASSERT_EQ(OpenMoxLogFile(AUDIO_QOS_MODULE), 0);
  EXPECT_EQ(MoxLog(AUDIO_QOS_MODULE, TRACE_LEVEL_INFO, "one"), 1);
  // Synchronous: in the file before the close.
  const std::vector<std::string> messages = ReadMessages(dir_ / "own.log");
  EXPECT_EQ(CloseMoxLogFile(AUDIO_QOS_MODULE), 1);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0].rfind("MoxTrace: queue not used: ring folder: error ", 0), 0u)
      << messages[0];
  EXPECT_EQ(messages[1], "one\n");
}

// The host lets the library go. Without a close its writer thread keeps it
// loaded, and the records reach the log at the exit, or (the exit ended the
// writer inside an append) the next open appends them from the ring. After
// a close the thread ends and the library is unloaded, and no ring is left.
TEST_F(QueueTest, AFreeLibraryNeverLeavesTheWriterInUnloadedCode) {
  for (const char* mode : {"free", "unload"}) {
    SCOPED_TRACE(mode);
    fs::remove(dir_ / "qa.log");
    acknowledged_.clear();
    ClearAcks();
    const Ended host = RunHost(mode, mode);
    ASSERT_TRUE(host.ended);
    EXPECT_EQ(host.code, 7u);
    TakeAcks(mode);
    EXPECT_EQ(acknowledged_[std::string("q0 ") + mode], 300u);
    if (std::string(mode) == "unload") {
      EXPECT_EQ(RingNames(), "");
    } else {
      std::cout << "free: " << (AnyRing() ? "a ring was left\n" : "no ring left\n");
    }
    const Ended clean = RunHost("clean", "c");
    ASSERT_TRUE(clean.ended);
    EXPECT_EQ(clean.code, 0u);
    EXPECT_EQ(RingNames(), "");
    ExpectEveryAcknowledgedRecordOnce();
  }
}

// ExitProcess while four threads write two queued modules: the detach
// drains the rings, unless the exit ended the writer thread inside an
// append; that ring stays for the next open, which appends it.
TEST_F(QueueTest, ExitProcessAmidQueuedWritersLosesNothing) {
  int ringsLeft = 0;
  for (int round = 0; round < 3; ++round) {
    const std::string tag = "e" + std::to_string(round);
    ClearAcks();
    const Ended host = RunHost("exit", tag);
    ASSERT_TRUE(host.ended);
    EXPECT_EQ(host.code, 7u);
    TakeAcks(tag);
    ringsLeft += AnyRing() ? 1 : 0;
  }
  const Ended clean = RunHost("clean", "c");
  ASSERT_TRUE(clean.ended);
  EXPECT_EQ(clean.code, 0u);
  EXPECT_EQ(RingNames(), "");
  const unsigned records = ExpectEveryAcknowledgedRecordOnce();
  std::cout << "exit test: " << AcknowledgedInAll() << " acknowledged records, "
            << records << " in the log, " << ringsLeft << " of 3 exits left a ring\n";
}

// TerminateProcess at random moments of hosts writing two queued modules
// (one file): each next host's open appends what the killed one's rings
// held, a last clean run the rest. Every third kill comes at any moment of
// the host's life, its opens and their recovery included; the others while
// it writes.
TEST_F(QueueTest, KillsAtRandomMomentsKeepEveryAcknowledgedRecordOnce) {
  const char* roundsText = std::getenv("MOXTRACE_KILL_ROUNDS");  // NOLINT
  const char* seedText = std::getenv("MOXTRACE_KILL_SEED");      // NOLINT
  const unsigned rounds =
      roundsText != nullptr ? std::strtoul(roundsText, nullptr, 10) : 20;
  const unsigned seed =
      seedText != nullptr ? std::strtoul(seedText, nullptr, 10) : std::random_device{}();
  std::cout << "queued kill test: seed " << seed << ", " << rounds << " kills\n";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> whileWriting(0, 30);
  std::uniform_int_distribution<int> anyMoment(0, 150);
  const std::string readyName =
      "moxtrace-queue-ready-" + std::to_string(::GetCurrentProcessId());
  HANDLE ready = ::CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
  ASSERT_NE(ready, nullptr);
  for (unsigned round = 0; round < rounds; ++round) {
    const std::string tag = "r" + std::to_string(round);
    ClearAcks();
    ::ResetEvent(ready);
    const bool anyTime = round % 3 == 2;
    ::SetEnvironmentVariableA("MOXTRACE_TEST_READY",
                              anyTime ? nullptr : readyName.c_str());
    const Ended host =
        RunHost("queued", tag, anyTime ? anyMoment(random) : whileWriting(random),
                anyTime ? nullptr : ready);
    ASSERT_TRUE(host.ended);
    ASSERT_EQ(host.code, 99u) << "the host ended by itself";
    TakeAcks(tag);
  }
  ::SetEnvironmentVariableA("MOXTRACE_TEST_READY", nullptr);
  ::CloseHandle(ready);
  const Ended clean = RunHost("clean", "c");
  ASSERT_TRUE(clean.ended);
  EXPECT_EQ(clean.code, 0u);
  EXPECT_EQ(RingNames(), "");
  const unsigned records = ExpectEveryAcknowledgedRecordOnce();
  std::cout << "queued kill test: " << rounds << " kills, " << AcknowledgedInAll()
            << " acknowledged records, " << records << " in the log\n";
}

}  // namespace
