// A message below the level threshold: MoxLog against its floors, the level
// test written inline and as an out-of-line table read and compare, and
// against spdlog's filtered call.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdint>

#include "MoxTrace.h"
#include "bench/BenchLog.h"
#include "bench/Comparison.h"

namespace {

// The floor's own module table: a slot a module, pointing at a record that
// holds the threshold, as the library's does.
struct FloorRecord {
  int32_t levelThreshold;
};
FloorRecord g_floorRecord{TRACE_LEVEL_INFO};
FloorRecord* g_floorTable[32] = {};

inline int FloorTest(int module, int level) {
  // The cast covers both ends of the range in one test: a module of -1 becomes 4294967295, fails
  // the comparison and reads no slot.
  const FloorRecord* record =
      static_cast<unsigned>(module) < 32u ? g_floorTable[module] : nullptr;
  // An empty slot counts as filtered. A level equal to the threshold passes.
  return record != nullptr && record->levelThreshold <= level ? 1 : 0;
}

// noinline keeps a real call in the loop, so this differs from the inline floor by the cost of the
// call.
[[gnu::noinline]] int OutOfLineFloorTest(int module, int level) {
  return FloorTest(module, level);
}

void BM_InlineCompare(benchmark::State& state) {
  // Each floor benchmark fills the slot itself, because they run in random order and either may be
  // selected alone.
  g_floorTable[VIDEO_CODER_MODULE] = &g_floorRecord;
  int module = VIDEO_CODER_MODULE;
  int level = TRACE_LEVEL_VERBOSE;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // Makes the compiler treat both variables as changed in each iteration; otherwise it could
    // work out the test once, at compile time.
    benchmark::DoNotOptimize(module);
    benchmark::DoNotOptimize(level);
    benchmark::DoNotOptimize(FloorTest(module, level));
  }
}
BENCHMARK(BM_InlineCompare);

void BM_OutOfLineCompare(benchmark::State& state) {
  g_floorTable[VIDEO_CODER_MODULE] = &g_floorRecord;
  int module = VIDEO_CODER_MODULE;
  int level = TRACE_LEVEL_VERBOSE;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(module);
    benchmark::DoNotOptimize(level);
    benchmark::DoNotOptimize(OutOfLineFloorTest(module, level));
  }
}
BENCHMARK(BM_OutOfLineCompare);

void BM_MoxLogFiltered(benchmark::State& state) {
  // Opens the module before the loop, so that the level turns the message away rather than a
  // closed module.
  moxtrace::bench::OpenBenchLog();
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_VERBOSE,
                                    "frame %d encoded in %d us, %s", ++frame, 1234,
                                    "key frame"));
  }
}
BENCHMARK(BM_MoxLogFiltered);

void BM_SpdlogFiltered(benchmark::State& state) {
  moxtrace::bench::OpenBenchLog();  // creates the log directory
  // Static because the library may enter this function several times, and spdlog throws when a
  // logger name is registered twice.
  static const std::shared_ptr<spdlog::logger> logger = spdlog::basic_logger_st(
      "filtered", (moxtrace::bench::BenchLogDirectory() / "spdlog.log").string());
  logger->set_level(spdlog::level::info);
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    // The call returns nothing to hold on to, so the clobber after it acts as the barrier instead.
    logger->debug("frame {} encoded in {} us, {}", ++frame, 1234, "key frame");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_SpdlogFiltered);

}  // namespace

int main(int argc, char** argv) {
  using moxtrace::bench::Comparison;
  // The first row passes if MoxLog takes at most 1 ns more than the out-of-line floor, the second
  // if it is no slower than spdlog. The third has no goal and is there for information.
  return moxtrace::bench::RunComparisons(
      argc, argv,
      {
          {"MoxLog filtered - out-of-line table read and compare",
           "BM_MoxLogFiltered",
           {"BM_OutOfLineCompare"},
           Comparison::Kind::kDifference,
           1.0},
          {"MoxLog filtered / spdlog filtered",
           "BM_MoxLogFiltered",
           {"BM_SpdlogFiltered"},
           Comparison::Kind::kRatio,
           1.0},
          {"MoxLog filtered / inline compare", "BM_MoxLogFiltered", {"BM_InlineCompare"}},
      });
}
