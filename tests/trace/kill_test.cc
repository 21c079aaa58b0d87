// Logs that survive SIGKILL. A child process writes eight modules from
// eight threads (two pairs of them share a file) and is killed at random
// moments, round after round; each new child opens the modules again, which
// mends what the kill left torn: a record cut at the end, or one cut in a
// shared file with the other stream's record whole after it. After a last clean run the
// framing must reach the end of every file, every record must decipher, and
// every module's records of every round must run without a gap.
//
// MOXTRACE_KILL_ROUNDS sets the number of kills (20), MOXTRACE_KILL_SEED
// repeats a run; the seed is printed.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TraceTestSupport.h"
#include "trace/TailRepair.h"

namespace moxtrace::testing {
namespace {

const char* const kFiles[] = {"pair-a.log", "pair-a.log", "pair-b.log", "pair-b.log",
                              "m4.log",     "m5.log",     "m6.log",     "m7.log"};

pid_t StartChild(const char* mode, int round) {
  const std::string program = (ExecutableDir() / "kill_child").string();
  const std::string roundText = "r" + std::to_string(round);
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

class KillTest : public TraceLogTest {
 protected:
  KillTest() : TraceLogTest(/*setKey=*/false) {}
  void TearDown() override {
    SetEnvironment(trace::kLogKeyVariable, nullptr);
    TraceLogTest::TearDown();
  }
};

TEST_F(KillTest, EveryRecordAfterAKillIsReadable) {
  std::string config = "[GLOBALINFO]\nTraceFileRoot=$ROOT\n";
  for (int m = 0; m < 8; ++m) {
    config += std::string("[") + trace::ModuleName(m) +
              "]\ntracemode=open\ntracefilename=" + kFiles[m] + "\n";
  }
  WriteConfig(config);
  SetEnvironment(trace::kLogKeyVariable, kTestKeyHex);

  const unsigned rounds = EnvOr("MOXTRACE_KILL_ROUNDS", 20);
  const unsigned seed = EnvOr("MOXTRACE_KILL_SEED", std::random_device{}());
  std::cout << "kill test: seed " << seed << ", " << rounds << " kills\n";
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayMs(2, 40);

  int tornTails = 0;  // ends found torn after a kill
  for (unsigned round = 0; round < rounds; ++round) {
    const pid_t child = StartChild("log", static_cast<int>(round));
    ASSERT_GT(child, 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
    ::kill(child, SIGKILL);
    const int status = WaitFor(child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended by itself, status " << status;
    // What the kill left: the next child cuts any torn tail on its opens.
    for (const char* file :
         {"pair-a.log", "pair-b.log", "m4.log", "m5.log", "m6.log", "m7.log"}) {
      const std::string bytes = ReadFileBytes(Dir() / file);
      const std::size_t start =
          bytes.size() > trace::kTailWindow ? bytes.size() - trace::kTailWindow : 0;
      tornTails +=
          trace::CheckTail(std::string_view(bytes).substr(start), start, kTestKey)
              .state == trace::TailState::kTorn;
    }
  }
  const pid_t clean = StartChild("clean", static_cast<int>(rounds));
  const int status = WaitFor(clean);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  // Each (module, round) runs 0, 1, 2, ... in its file; the clean run adds
  // five records of every module at the end.
  std::size_t records = 0;
  std::uintmax_t bytes = 0;
  std::map<std::string, int> next;
  for (const char* file :
       {"pair-a.log", "pair-b.log", "m4.log", "m5.log", "m6.log", "m7.log"}) {
    bytes += fs::file_size(Dir() / file);
    for (const std::string& line : ReadTraceLines(Dir() / file)) {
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
  }
  for (int m = 0; m < 8; ++m) {
    EXPECT_EQ((next["m" + std::to_string(m) + " r" + std::to_string(rounds)]), 5) << m;
  }
  std::cout << "kill test: " << rounds << " kills, " << tornTails
            << " torn tails left by them and mended, " << records << " records in "
            << bytes << " bytes checked, all readable\n";
}

}  // namespace
}  // namespace moxtrace::testing
