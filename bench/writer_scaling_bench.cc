// Writers on many threads: MoxLog from 1, 8 and 15 threads, each thread on a
// module of its own, all on one module, and all on one module capped at
// 1 MiB (which rotates every few thousand records), against spdlog with a logger (and
// file) per thread and with one logger shared by all, each flushing every
// message as MoxLog writes every record. The time is per record over all
// threads, so a case that scales perfectly takes 1/N of its one-thread time.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "bench/Comparison.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxThreads = 15;
constexpr int kThreadCounts[] = {1, 8, 15};
// A 100-character message: "frame NNNNNN: " and filler.
const std::string kFiller(86, 'x');

int FrameNumber(int i) { return 100000 + i % 900000; }

fs::path ExecutableDirectory() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}
fs::path LogDirectory() { return ExecutableDirectory() / "bench-logs"; }

// Modules 0 to 14, each with a file of its own, opened once per process.
void OpenModules() {
  static const bool opened = [] {
    static const unsigned char kKey[16] = {0x3a, 0x91, 0x5c, 0x07, 0xe2, 0x4b,
                                           0xd8, 0x16, 0x6f, 0xa3, 0x20, 0xcc,
                                           0x79, 0x05, 0xbe, 0x42};
    fs::remove_all(LogDirectory());
    fs::create_directories(LogDirectory());
    std::ofstream ini(ExecutableDirectory() / "MoxTraceCfg.ini");
    ini << "[GLOBALINFO]\nTraceFileRoot=" << LogDirectory().string() << "/\n";
    static const char* const kNames[kMaxThreads] = {
        "AUDIO_MAIN_MODULE",    "AUDIO_ENGINE_MODULE",  "AUDIO_QOS_MODULE",
        "VIDEO_CHANNEL_MODULE", "VIDEO_CODER_MODULE",   "VIDEO_DECODER_MODULE",
        "VIDEO_DEVICE_MODULE",  "VIDEO_QOSRV5_MODULE",  "VIDEO_QOSRV7_MODULE",
        "VIDEO_CAPTURE_MODULE", "VIDEO_DISPLAY_MODULE", "VIDEO_WEBCAMP_MODULE",
        "VIDEO_RTPBUFF_MODULE", "VIDEO_SENDER_MODULE",  "VIDEO_RECEIVER_MODULE"};
    for (int m = 0; m < kMaxThreads; ++m) {
      ini << "[" << kNames[m] << "]\ntracemode=open\ntracefilename=module" << m
          << ".log\n";
    }
    ini << "[MOX_MSGCHANNEL_MODULE]\ntracemode=open\ntracefilename=capped.log\n"
        << "tracemaxsize=1024\ntracekeep=1\n";
    ini.close();
    MoxSetLogKey(kKey);
    bool ok = OpenMoxLogFile(MOX_MSGCHANNEL_MODULE) == 0;
    for (int m = 0; m < kMaxThreads; ++m) {
      ok = ok && OpenMoxLogFile(static_cast<TRACE_MODULE>(m)) == 0;
    }
    return ok;
  }();
  if (!opened) {
    std::abort();
  }
}

// Each run starts its files afresh, so that a long run does not fill the disk.
void Truncate(const fs::path& file) {
  std::error_code ignored;
  fs::resize_file(file, 0, ignored);
}

void BM_MoxLogOwnModules(benchmark::State& state) {
  OpenModules();
  const auto module = static_cast<TRACE_MODULE>(state.thread_index() % kMaxThreads);
  Truncate(LogDirectory() / ("module" + std::to_string(state.thread_index()) + ".log"));
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(MoxLog(module, TRACE_LEVEL_WARNING, "frame %d: %s",
                                    FrameNumber(++frame), kFiller.c_str()));
  }
}

void BM_MoxLogSharedModule(benchmark::State& state) {
  OpenModules();
  if (state.thread_index() == 0) {
    Truncate(LogDirectory() / "module4.log");
  }
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_WARNING,
                                    "frame %d: %s", FrameNumber(++frame),
                                    kFiller.c_str()));
  }
}

// The capped module rotates as it goes, so it needs no truncating.
void BM_MoxLogSharedCappedModule(benchmark::State& state) {
  OpenModules();
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(MoxLog(MOX_MSGCHANNEL_MODULE, TRACE_LEVEL_WARNING,
                                    "frame %d: %s", FrameNumber(++frame),
                                    kFiller.c_str()));
  }
}

std::shared_ptr<spdlog::logger> MakeLogger(const std::string& name, bool shared) {
  const std::string file = (LogDirectory() / (name + ".log")).string();
  auto logger = shared ? spdlog::basic_logger_mt(name, file, true)
                       : spdlog::basic_logger_st(name, file, true);
  logger->set_pattern("[%H:%M:%S:%e]\t%v");
  logger->set_level(spdlog::level::info);
  logger->flush_on(spdlog::level::info);
  return logger;
}

// One logger per thread, made before the timing starts and kept for the
// process (spdlog's registry holds them by name).
std::shared_ptr<spdlog::logger> ThreadLogger(int thread) {
  static std::mutex made;
  static std::vector<std::shared_ptr<spdlog::logger>> loggers(kMaxThreads);
  const std::lock_guard<std::mutex> lock(made);
  auto& logger = loggers[static_cast<std::size_t>(thread)];
  if (!logger) {
    logger = MakeLogger("spdlog" + std::to_string(thread), false);
  }
  return logger;
}

void BM_SpdlogPerThread(benchmark::State& state) {
  OpenModules();  // creates the log directory
  const auto logger = ThreadLogger(state.thread_index());
  Truncate(LogDirectory() / ("spdlog" + std::to_string(state.thread_index()) + ".log"));
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    logger->warn("frame {}: {}", FrameNumber(++frame), kFiller);
  }
}

void BM_SpdlogShared(benchmark::State& state) {
  OpenModules();
  static const std::shared_ptr<spdlog::logger> logger = MakeLogger("spdlog_shared", true);
  if (state.thread_index() == 0) {
    Truncate(LogDirectory() / "spdlog_shared.log");
  }
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    logger->warn("frame {}: {}", FrameNumber(++frame), kFiller);
  }
}

void Threads(benchmark::internal::Benchmark* b) {
  for (int n : kThreadCounts) {
    b->Threads(n);
  }
  b->UseRealTime();
}

BENCHMARK(BM_MoxLogOwnModules)->Apply(Threads);
BENCHMARK(BM_MoxLogSharedModule)->Apply(Threads);
BENCHMARK(BM_MoxLogSharedCappedModule)->Apply(Threads);
BENCHMARK(BM_SpdlogPerThread)->Apply(Threads);
BENCHMARK(BM_SpdlogShared)->Apply(Threads);

}  // namespace

int main(int argc, char** argv) {
  using moxtrace::bench::Comparison;
  std::vector<Comparison> comparisons;
  const auto name = [](const char* bench, int threads) {
    return std::string(bench) + "/real_time/threads:" + std::to_string(threads);
  };
  for (int n : kThreadCounts) {
    if (n == 1) {
      continue;
    }
    const std::string threads = " (" + std::to_string(n) + " threads)";
    // Per-record time of N threads over one thread's: 0.1 is ten times the
    // records per second.
    comparisons.push_back({"MoxLog own modules, N threads / 1 thread" + threads,
                           name("BM_MoxLogOwnModules", n),
                           {name("BM_MoxLogOwnModules", 1)},
                           Comparison::Kind::kRatio,
                           n == kMaxThreads ? 0.1 : 0});
    comparisons.push_back({"spdlog per thread, N threads / 1 thread" + threads,
                           name("BM_SpdlogPerThread", n),
                           {name("BM_SpdlogPerThread", 1)}});
    comparisons.push_back({"MoxLog shared module, N threads / 1 thread" + threads,
                           name("BM_MoxLogSharedModule", n),
                           {name("BM_MoxLogSharedModule", 1)}});
    comparisons.push_back({"spdlog shared, N threads / 1 thread" + threads,
                           name("BM_SpdlogShared", n),
                           {name("BM_SpdlogShared", 1)}});
  }
  for (int n : kThreadCounts) {
    const std::string threads = " (" + std::to_string(n) + " threads)";
    comparisons.push_back({"MoxLog own modules / spdlog per thread" + threads,
                           name("BM_MoxLogOwnModules", n),
                           {name("BM_SpdlogPerThread", n)}});
    comparisons.push_back({"MoxLog shared module / spdlog shared" + threads,
                           name("BM_MoxLogSharedModule", n),
                           {name("BM_SpdlogShared", n)}});
    comparisons.push_back({"MoxLog shared capped module / shared module" + threads,
                           name("BM_MoxLogSharedCappedModule", n),
                           {name("BM_MoxLogSharedModule", n)}});
  }
  return moxtrace::bench::RunComparisons(argc, argv, comparisons);
}
