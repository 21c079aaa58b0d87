// Twenty modules opened by twenty threads at once, with the log root not
// there yet: the first open creates it, and none of the others may open its
// file before it exists. Each round has a library environment of its own,
// so that its first open is the first of its state.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "MoxTrace.h"
#include "TraceTestSupport.h"
#include "trace/TestEnvironment.h"

namespace moxtrace::testing {
namespace {

constexpr int kModules = 20;

// The number of opens that failed.
int OpenAllAtOnce() {
  std::atomic<int> ready{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  threads.reserve(kModules);
  for (int m = 0; m < kModules; ++m) {
    threads.emplace_back([m, &ready, &failed] {
      ++ready;
      // Yield while waiting: on a machine with fewer cores than threads, a
      // bare spin keeps the threads still to start off the processor.
      while (ready.load() < kModules) {
        std::this_thread::yield();
      }
      failed += OpenMoxLogFile(static_cast<TRACE_MODULE>(m)) != 0;
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  return failed.load();
}

class FirstOpenRace : public TraceLogTest {
 protected:
  void WriteRaceConfig(const std::string& rootName) const {
    std::string config = "[GLOBALINFO]\nTraceFileRoot=$ROOT" + rootName + "/\n";
    for (int m = 0; m < kModules; ++m) {
      config += std::string("[") + trace::ModuleName(m) +
                "]\ntracemode=open\ntracefilename=m" + std::to_string(m) + ".log\n";
    }
    WriteConfig(config);
  }
};

TEST_F(FirstOpenRace, EveryModuleOpensWhileTheRootIsCreated) {
  for (int round = 0; round < 40; ++round) {
    const std::string rootName = "root" + std::to_string(round);
    WriteRaceConfig(rootName);
    const trace::TestEnvironment fresh(&clock_);
    ASSERT_FALSE(fresh.FirstOpenDone());
    MoxSetLogKey(kTestKey.data());
    EXPECT_EQ(OpenAllAtOnce(), 0) << "opens failed in round " << round;
    EXPECT_TRUE(fresh.FirstOpenDone());
    EXPECT_EQ(std::distance(fs::directory_iterator(Dir() / rootName), {}), kModules);
  }
}

}  // namespace
}  // namespace moxtrace::testing
