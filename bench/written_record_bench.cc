// A record written and flushed: MoxLog against its floor, the sum of what
// any such logger has to do (format the message, read the local time,
// encipher the line with a lean serial TEA-16 chain, one write(2) to an
// O_APPEND file), each term timed on its own; and against spdlog's file sink
// and stdio, flushing every message as MoxLog does. For messages of 60, 100
// and 1008 characters. Beside them, what the turn that the streams of one
// file take costs a record when no other stream wants it: one uncontended
// lock and unlock of a pthread mutex, the library's lock on Linux; and
// MoxLog on a capped log, whose size check must cost no system call a record.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <pthread.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "bench/BenchLog.h"
#include "bench/Comparison.h"
#include "bench/SerialTea.h"

namespace {

namespace fs = std::filesystem;
using moxtrace::bench::BenchLogDirectory;

constexpr int kMessageLengths[] = {60, 100, 1008};
// "frame NNNNNN: " and then filler up to the message's length.
constexpr std::size_t kFramePartLength = 14;

std::string Filler(benchmark::State& state) {
  return std::string(static_cast<std::size_t>(state.range(0)) - kFramePartLength, 'x');
}

// Six digits whatever the count, so that every message has its length.
int FrameNumber(int i) { return 100000 + i % 900000; }

// The trace line's length for a message of `m` characters, and what the
// cipher makes of it.
std::size_t LineLength(std::size_t m) { return m + 16 < 1023 ? m + 16 : 1023; }
std::size_t CipherLength(std::size_t line) {
  return line + 10 + (8 - (line + 10) % 8) % 8;
}

// Each benchmark starts its file afresh, so that a long run does not fill
// the disk; appending to a short or a long file costs the same.
void Truncate(const fs::path& file) {
  std::error_code ignored;
  fs::resize_file(file, 0, ignored);
}

void BM_MoxLog(benchmark::State& state) {
  moxtrace::bench::OpenBenchLog();
  Truncate(BenchLogDirectory() / "moxtrace.log");
  const std::string filler = Filler(state);
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_WARNING,
                                    "frame %d: %s", FrameNumber(++frame),
                                    filler.c_str()));
  }
}

// The same with a size cap: no system call per record, a look at the file
// every 64 KiB or 100 ms, a rotation every 64 MiB.
void BM_MoxLogCapped(benchmark::State& state) {
  moxtrace::bench::OpenBenchLog();
  Truncate(BenchLogDirectory() / "capped.log");
  const std::string filler = Filler(state);
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(MoxLog(VIDEO_DECODER_MODULE, TRACE_LEVEL_WARNING,
                                    "frame %d: %s", FrameNumber(++frame),
                                    filler.c_str()));
  }
}

// The floor's terms.

// A message of the writer's 1024 bytes, formatted through a va_list as a
// logger's printf-style entry point does.
[[gnu::format(printf, 2, 3)]] int FormatMessage(char* message, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The analyzer loses track of va_start here now and then.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int n = std::vsnprintf(message, 1024, format, args);
  va_end(args);
  return n;
}

void BM_FloorFormat(benchmark::State& state) {
  const std::string filler = Filler(state);
  char message[1024];
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(
        FormatMessage(message, "frame %d: %s", FrameNumber(++frame), filler.c_str()));
    benchmark::ClobberMemory();
  }
}

void BM_FloorLocalTime(benchmark::State& state) {
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    benchmark::DoNotOptimize(local);
  }
}

void BM_FloorCipher(benchmark::State& state) {
  const std::size_t n =
      CipherLength(LineLength(static_cast<std::size_t>(state.range(0))));
  const std::vector<uint8_t> stream(n, 0x5a);
  std::vector<uint8_t> out(n);
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const moxtrace::bench::SerialTeaKey teaKey(key);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    moxtrace::bench::SerialTeaEncrypt(stream.data(), n, teaKey, out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}

void BM_FloorWrite(benchmark::State& state) {
  moxtrace::bench::OpenBenchLog();  // creates the log directory
  const fs::path file = BenchLogDirectory() / "floor.log";
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    state.SkipWithError("cannot open the floor's file");
    return;
  }
  Truncate(file);
  const std::vector<uint8_t> record(
      4 + CipherLength(LineLength(static_cast<std::size_t>(state.range(0)))), 0x5a);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(::write(fd, record.data(), record.size()));
  }
  ::close(fd);
}

// The floor's four terms in one loop, as the leanest such logger would run
// them: what a record costs when each write(2) leaves the caches and branch
// predictors to the next record swept by the kernel's work.
void BM_FloorInOneLoop(benchmark::State& state) {
  moxtrace::bench::OpenBenchLog();  // creates the log directory
  const fs::path file = BenchLogDirectory() / "floor-loop.log";
  const int fd = ::open(file.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    state.SkipWithError("cannot open the floor's file");
    return;
  }
  Truncate(file);
  const std::size_t n =
      CipherLength(LineLength(static_cast<std::size_t>(state.range(0))));
  const std::string filler = Filler(state);
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const moxtrace::bench::SerialTeaKey teaKey(key);
  // The message is formatted where the padded stream holds it; the time
  // goes in front of it.
  char stream[24 + 1024] = {};
  char* message = stream + 24;
  uint8_t record[4 + 1040];
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    FormatMessage(message, "frame %d: %s", FrameNumber(++frame), filler.c_str());
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    stream[4] = static_cast<char>(local.tm_sec);
    moxtrace::bench::SerialTeaEncrypt(reinterpret_cast<const uint8_t*>(stream), n, teaKey,
                                      record + 4);
    benchmark::DoNotOptimize(::write(fd, record, 4 + n));
  }
  ::close(fd);
}

// Not part of the floor: the draws that the record's random header needs,
// three plus the pad count, from glibc's generator on a state of the
// thread's own (random_r), as the library draws them.
void BM_RandomDraws(benchmark::State& state) {
  const std::size_t line = LineLength(static_cast<std::size_t>(state.range(0)));
  const std::size_t draws = 3 + (CipherLength(line) - line - 10);
  thread_local random_data generator{};
  thread_local char generatorState[128] = {};
  initstate_r(1, generatorState, sizeof generatorState, &generator);
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    for (std::size_t i = 0; i < draws; ++i) {
      int32_t value = 0;
      random_r(&generator, &value);
      benchmark::DoNotOptimize(value);
    }
  }
}

// Not part of the floor either: the turn to append, taken and given back.
void BM_UncontendedLock(benchmark::State& state) {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    pthread_mutex_lock(&mutex);
    benchmark::ClobberMemory();
    pthread_mutex_unlock(&mutex);
  }
  pthread_mutex_destroy(&mutex);
}

// The rivals, each flushing every message to its file.

void BM_Spdlog(benchmark::State& state) {
  moxtrace::bench::OpenBenchLog();  // creates the log directory
  static const std::shared_ptr<spdlog::logger> logger = [] {
    auto l =
        spdlog::basic_logger_st("written", (BenchLogDirectory() / "spdlog.log").string());
    l->set_pattern("[%H:%M:%S:%e]\t%v");
    l->set_level(spdlog::level::info);
    l->flush_on(spdlog::level::info);
    return l;
  }();
  Truncate(BenchLogDirectory() / "spdlog.log");
  const std::string filler = Filler(state);
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    logger->warn("frame {}: {}", FrameNumber(++frame), filler);
  }
}

void BM_Stdio(benchmark::State& state) {
  moxtrace::bench::OpenBenchLog();  // creates the log directory
  const fs::path file = BenchLogDirectory() / "stdio.log";
  std::FILE* out = std::fopen(file.c_str(), "ab");
  if (out == nullptr) {
    state.SkipWithError("cannot open the stdio file");
    return;
  }
  Truncate(file);
  const std::string filler = Filler(state);
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    (void)std::fprintf(out, "[%02d:%02d:%02d:%03ld]\tframe %d: %s\n", local.tm_hour,
                       local.tm_min, local.tm_sec, now.tv_nsec / 1000000,
                       FrameNumber(++frame), filler.c_str());
    (void)std::fflush(out);
  }
  (void)std::fclose(out);
}

void MessageLengths(benchmark::internal::Benchmark* b) {
  for (int m : kMessageLengths) {
    b->Arg(m);
  }
}

BENCHMARK(BM_MoxLog)->Apply(MessageLengths);
BENCHMARK(BM_MoxLogCapped)->Apply(MessageLengths);
BENCHMARK(BM_FloorFormat)->Apply(MessageLengths);
BENCHMARK(BM_FloorLocalTime);
BENCHMARK(BM_FloorCipher)->Apply(MessageLengths);
BENCHMARK(BM_FloorWrite)->Apply(MessageLengths);
BENCHMARK(BM_FloorInOneLoop)->Apply(MessageLengths);
BENCHMARK(BM_RandomDraws)->Apply(MessageLengths);
BENCHMARK(BM_UncontendedLock);
BENCHMARK(BM_Spdlog)->Apply(MessageLengths);
BENCHMARK(BM_Stdio)->Apply(MessageLengths);

}  // namespace

int main(int argc, char** argv) {
  using moxtrace::bench::Comparison;
  std::vector<Comparison> comparisons;
  for (int m : kMessageLengths) {
    const std::string arg = "/" + std::to_string(m);
    const std::string chars = " (" + std::to_string(m) + " chars)";
    const std::vector<std::string> floor = {"BM_FloorFormat" + arg, "BM_FloorLocalTime",
                                            "BM_FloorCipher" + arg,
                                            "BM_FloorWrite" + arg};
    std::vector<std::string> floorAndDraws = floor;
    floorAndDraws.push_back("BM_RandomDraws" + arg);
    comparisons.push_back({"MoxLog / floor" + chars, "BM_MoxLog" + arg, floor,
                           Comparison::Kind::kRatio, 1.12});
    comparisons.push_back(
        {"MoxLog / (floor + pad draws)" + chars, "BM_MoxLog" + arg, floorAndDraws});
    comparisons.push_back(
        {"floor in one loop / floor" + chars, "BM_FloorInOneLoop" + arg, floor});
    comparisons.push_back({"MoxLog / floor in one loop" + chars,
                           "BM_MoxLog" + arg,
                           {"BM_FloorInOneLoop" + arg}});
    comparisons.push_back(
        {"MoxLog capped / MoxLog" + chars, "BM_MoxLogCapped" + arg, {"BM_MoxLog" + arg}});
    comparisons.push_back({"uncontended turn to append / MoxLog" + chars,
                           "BM_UncontendedLock",
                           {"BM_MoxLog" + arg}});
    comparisons.push_back(
        {"MoxLog / spdlog" + chars, "BM_MoxLog" + arg, {"BM_Spdlog" + arg}});
    comparisons.push_back(
        {"MoxLog / stdio" + chars, "BM_MoxLog" + arg, {"BM_Stdio" + arg}});
  }
  return moxtrace::bench::RunComparisons(argc, argv, comparisons);
}
