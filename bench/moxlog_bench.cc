// moxlog decode, plain and --json, against cat over the same log from the
// page cache, each writing to /dev/null: the ratios that say how close the
// reader comes to reading the file at all. MOXLOG_BENCH_MIB sets the size
// of the log (1024 by default); MOXTRACE_BENCH_QUICK=1, the CI's check that
// the program works, makes it 4.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "trace/LogKey.h"
#include "trace/LogRecord.h"

extern char** environ;

namespace {

constexpr char kKeyHex[] = "00112233445566778899aabbccddeeff";

unsigned long long LogBytes() {
  const char* text = std::getenv("MOXLOG_BENCH_MIB");
  const char* quick = std::getenv("MOXTRACE_BENCH_QUICK");
  const long mib = text != nullptr ? std::atol(text) : 0;
  const long fallback = quick != nullptr && std::string(quick) == "1" ? 4 : 1024;
  return static_cast<unsigned long long>(mib > 0 ? mib : fallback) << 20;
}

// The log: typical trace lines of a call, about 60 characters each, as
// tests/tools/write_sample_log writes them. Made once, removed at exit.
class SampleLog {
 public:
  SampleLog() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "moxlog-bench-XXXXXX").string();
    directory_ = ::mkdtemp(pattern.data());
    path_ = directory_ / "call.log";
    const auto key = *moxtrace::trace::ParseLogKeyHex(kKeyHex);
    std::FILE* out = std::fopen(path_.c_str(), "wb");
    uint8_t record[moxtrace::trace::kMaxRecordSize];
    for (unsigned long long i = 0; size_ < LogBytes(); ++i) {
      const unsigned ms = static_cast<unsigned>(i * 7 % 86'400'000);
      char line[moxtrace::trace::kMaxTraceLine + 1];
      const int length = std::snprintf(
          line, sizeof line,
          "[%02u:%02u:%02u:%03u]\tsent %llu packets, received %llu; loss %llu%%, jitter "
          "%llu ms\n",
          ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000, 50 + i % 7,
          48 + i % 5, i % 4, 8 + i % 40);
      const std::size_t n = moxtrace::trace::EncodeRecord(
          line, static_cast<std::size_t>(length), key, record);
      (void)std::fwrite(record, 1, n, out);
      size_ += n;
    }
    (void)std::fclose(out);
  }
  ~SampleLog() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  SampleLog(const SampleLog&) = delete;
  SampleLog& operator=(const SampleLog&) = delete;

  const std::filesystem::path& path() const { return path_; }
  int64_t size() const { return static_cast<int64_t>(size_); }

 private:
  std::filesystem::path directory_;
  std::filesystem::path path_;
  unsigned long long size_ = 0;
};

const SampleLog& Log() {
  static const SampleLog log;
  return log;
}

// Runs the program with its output to /dev/null; its exit status.
int Run(std::vector<std::string> args) {
  std::vector<char*> argv;
  argv.reserve(args.size() + 1);
  for (std::string& arg : args) {
    argv.push_back(arg.data());
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) {
    return -1;
  }
  int status = 0;
  (void)waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void Time(benchmark::State& state, const std::vector<std::string>& args) {
  const SampleLog& log = Log();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const auto start = std::chrono::steady_clock::now();
    const int status = Run(args);
    const auto end = std::chrono::steady_clock::now();
    if (status != 0) {
      state.SkipWithError("the program failed");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetBytesProcessed(state.iterations() * log.size());
}

void BM_Cat(benchmark::State& state) { Time(state, {"/bin/cat", Log().path().string()}); }

void BM_Decode(benchmark::State& state, bool json) {
  std::vector<std::string> args = {MOXLOG_PATH, "decode", "--threads",
                                   std::to_string(state.range(0))};
  if (json) {
    args.emplace_back("--json");
  }
  args.push_back(Log().path().string());
  Time(state, args);
}

void BM_DecodePlain(benchmark::State& state) { BM_Decode(state, false); }
void BM_DecodeJson(benchmark::State& state) { BM_Decode(state, true); }

int AllThreads() {
  return static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
}

BENCHMARK(BM_Cat)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlain)
    ->Arg(1)
    ->Arg(AllThreads())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodeJson)
    ->Arg(1)
    ->Arg(AllThreads())
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  (void)::setenv("MOXTRACE_LOG_KEY", kKeyHex, 1);
  benchmark::Initialize(&argc, argv);
  // The log is made before any timing, and read once into the page cache.
  (void)Log();
  (void)Run({"/bin/cat", Log().path().string()});
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
