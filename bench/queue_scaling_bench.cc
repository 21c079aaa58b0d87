// Sustained load on queued and synchronous modules side by side: 1 and 15
// threads, each on a module of its own, each writing 100-character records
// as fast as it can; the modes take turns run by run so that each meets the
// same machine. A run ends when every record is in its log (the close of
// every module included, which drains a queued module's ring). Prints, per
// run, the time a call took, the records a second that reached the logs and
// the share the rings refused; then per mode the median and the spread.
// MOXTRACE_SCALING_RECORDS sets the records per thread (200,000; 2,000 with
// MOXTRACE_BENCH_QUICK), MOXTRACE_SCALING_RUNS the runs per mode (5; 1).
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "MoxTrace.h"
#include "bench/BenchLog.h"
#include "trace/ModuleTable.h"

namespace {

namespace fs = std::filesystem;

constexpr int kMaxThreads = 15;
constexpr int kThreadCounts[] = {1, kMaxThreads};
// The ring of each queued module, in KiB.
constexpr int kQueueKiB = 4096;

std::uint64_t Nanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

std::size_t EnvOr(const char* name, std::size_t fallback) {
  const char* value = std::getenv(name);  // NOLINT(concurrency-mt-unsafe)
  return value != nullptr ? static_cast<std::size_t>(std::strtoul(value, nullptr, 10))
                          : fallback;
}

struct Run {
  double callNs = 0;        // wall time of the calls, per record of all threads
  double recordsPerS = 0;   // acknowledged records in the logs, per second
  double refusedShare = 0;  // of the calls, those that returned 0
};

// Modules 0 to 14, a log each, queued or not by the configuration.
void WriteConfig(const fs::path& dir, bool queued) {
  std::ofstream ini(moxtrace::bench::ExecutableDirectory() / "MoxTraceCfg.ini");
  ini << "[GLOBALINFO]\nTraceFileRoot=" << dir.string() << "/\n";
  if (queued) {
    ini << "tracequeue=" << kQueueKiB << "\n";
  }
  for (int m = 0; m < kMaxThreads; ++m) {
    ini << "[" << moxtrace::trace::ModuleName(m) << "]\ntracemode=open\ntracefilename=m"
        << m << ".log\n";
  }
}

bool MeasureRun(const fs::path& dir, bool queued, int threads, std::size_t records,
                Run* run) {
  fs::remove_all(dir);
  fs::create_directories(dir);
  WriteConfig(dir, queued);
  for (int m = 0; m < threads; ++m) {
    if (OpenMoxLogFile(static_cast<TRACE_MODULE>(m)) != 0) {
      return false;
    }
  }
  const std::string filler(100 - 14, 'x');  // "frame NNNNNN: " and filler
  std::atomic<int> ready{0};
  std::atomic<bool> go{false};
  std::vector<std::size_t> acknowledged(static_cast<std::size_t>(threads), 0);
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t) {
    writers.emplace_back([&, t] {
      const auto module = static_cast<TRACE_MODULE>(t);
      std::size_t ok = 0;
      ready.fetch_add(1);
      while (!go.load(std::memory_order_acquire)) {
      }
      for (std::size_t i = 0; i < records; ++i) {
        ok += static_cast<std::size_t>(
            MoxLog(module, TRACE_LEVEL_WARNING, "frame %06d: %s",
                   static_cast<int>(100000 + i % 900000), filler.c_str()));
      }
      acknowledged[static_cast<std::size_t>(t)] = ok;
    });
  }
  while (ready.load() != threads) {
  }
  const std::uint64_t start = Nanoseconds();
  go.store(true, std::memory_order_release);
  for (std::thread& writer : writers) {
    writer.join();
  }
  const std::uint64_t called = Nanoseconds();
  for (int m = 0; m < threads; ++m) {
    CloseMoxLogFile(static_cast<TRACE_MODULE>(m));
  }
  const std::uint64_t inLogs = Nanoseconds();
  std::size_t ok = 0;
  for (const std::size_t n : acknowledged) {
    ok += n;
  }
  const double all = static_cast<double>(records) * threads;
  run->callNs = static_cast<double>(called - start) / all;
  run->recordsPerS = static_cast<double>(ok) * 1e9 / static_cast<double>(inLogs - start);
  run->refusedShare = 1.0 - static_cast<double>(ok) / all;
  return true;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main() {
  const bool quick = std::getenv("MOXTRACE_BENCH_QUICK") != nullptr;
  const std::size_t records = EnvOr("MOXTRACE_SCALING_RECORDS", quick ? 2000 : 200000);
  const std::size_t runs =
      std::max<std::size_t>(1, EnvOr("MOXTRACE_SCALING_RUNS", quick ? 1 : 5));
  static const unsigned char kKey[16] = {0x3a, 0x91, 0x5c, 0x07, 0xe2, 0x4b, 0xd8, 0x16,
                                         0x6f, 0xa3, 0x20, 0xcc, 0x79, 0x05, 0xbe, 0x42};
  MoxSetLogKey(kKey);
  const fs::path dir = moxtrace::bench::BenchLogDirectory();
  std::printf("%zu records per thread, %zu runs per mode, tracequeue=%d\n", records, runs,
              kQueueKiB);
  std::printf("%-8s %-12s %5s %14s %16s %9s\n", "threads", "mode", "run", "call ns/rec",
              "M records/s", "refused");
  bool ok = true;
  for (const int threads : kThreadCounts) {
    std::vector<Run> results[2];
    for (std::size_t r = 0; r < runs; ++r) {
      for (const bool queued : {false, true}) {
        Run run;
        if (!MeasureRun(dir, queued, threads, records, &run)) {
          (void)std::fputs("the modules did not open\n", stderr);
          return 1;
        }
        results[queued ? 1 : 0].push_back(run);
        std::printf("%-8d %-12s %5zu %14.1f %16.2f %8.1f%%\n", threads,
                    queued ? "queued" : "synchronous", r + 1, run.callNs,
                    run.recordsPerS / 1e6, run.refusedShare * 100);
      }
    }
    for (const bool queued : {false, true}) {
      std::vector<double> rates;
      std::vector<double> refused;
      for (const Run& run : results[queued ? 1 : 0]) {
        rates.push_back(run.recordsPerS / 1e6);
        refused.push_back(run.refusedShare * 100);
      }
      const auto [low, high] = std::minmax_element(rates.begin(), rates.end());
      std::printf(
          "%d threads, %-11s: median %.2f M records/s in the logs (%.2f-%.2f), "
          "refused median %.1f%%\n",
          threads, queued ? "queued" : "synchronous", Median(rates), *low, *high,
          Median(refused));
      ok = ok && !rates.empty();
    }
  }
  fs::remove_all(dir);
  return ok ? 0 : 1;
}
