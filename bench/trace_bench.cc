// What a trace message costs: one the level filter drops, one written as a
// record, and the encryption of a typical trace line on its own.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "MoxTrace.h"
#include "platform/Platform.h"

namespace {

namespace fs = std::filesystem;

// Not a secret: the benchmark's logs are thrown away.
const unsigned char kBenchKey[16] = {0x42, 0x65, 0x6e, 0x63, 0x68, 0x6d, 0x61, 0x72,
                                     0x6b, 0x4b, 0x65, 0x79, 0x30, 0x31, 0x32, 0x33};

// An array, so sizeof counts the closing NUL: 70 bytes for a line of 69, which is why the users
// below subtract 1.
const char kTypicalLine[] =
    "[10:42:17:305]\tsend frame 1234: 1187 bytes, qp 28, 30 fps, rtt 45 ms\n";

// Keeps the trailing separator. With no separator in the path, rfind gives npos, npos + 1 wraps to
// 0, and the empty result makes the paths below relative to the working directory.
fs::path ExecutableDir() {
  const std::string exe = moxtrace::platform::ExecutablePath();
  return exe.substr(0, exe.rfind(moxtrace::platform::PathSeparator()) + 1);
}

// Switches VIDEO_CODER_MODULE on at threshold 4, logging into a directory
// beside the executable, for as long as it lives.
class BenchLog {
 public:
  BenchLog()
      : dir_(ExecutableDir() / "bench-logs"),
        config_(ExecutableDir() / "MoxTraceCfg.ini") {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // The stream is a temporary, so the configuration is flushed and closed at the end of this
    // statement, before the module is opened.
    std::ofstream(config_, std::ios::binary)
        << "[GLOBALINFO]\nTraceFileRoot=" << dir_.string()
        << moxtrace::platform::PathSeparator()
        << "\n[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=coder.log\ntracelevel="
           "4\n";
    MoxSetLogKey(kBenchKey);
    // A constructor has no return value, so a failed open is kept here; each benchmark must check
    // opened() before its loop.
    opened_ = OpenMoxLogFile(VIDEO_CODER_MODULE) == 0;
  }
  ~BenchLog() {
    // Closed first, since some platforms refuse to delete a file that is still open.
    CloseMoxLogFile(VIDEO_CODER_MODULE);
    fs::remove(config_);
    fs::remove_all(dir_);
  }
  // A copy's destructor would close the module and delete the directory while the original still
  // logs.
  BenchLog(const BenchLog&) = delete;
  BenchLog& operator=(const BenchLog&) = delete;

  bool opened() const { return opened_; }

 private:
  fs::path dir_;
  fs::path config_;
  bool opened_ = false;
};

void BM_MoxLogFilteredOut(benchmark::State& state) {
  BenchLog log;
  if (!log.opened()) {
    state.SkipWithError("the module did not open");
    return;
  }
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(
        MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_VERBOSE, "frame %d dropped", ++frame));
  }
}
BENCHMARK(BM_MoxLogFilteredOut);

void BM_MoxLogWritten(benchmark::State& state) {
  BenchLog log;
  if (!log.opened()) {
    state.SkipWithError("the module did not open");
    return;
  }
  int frame = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_WARNING,
                                    "send frame %d: %d bytes, qp %d, %d fps, rtt %d ms",
                                    ++frame, 1187, 28, 30, 45));
  }
  // A nominal size: the message matches kTypicalLine only while the frame number has four digits;
  // frame 7 is three bytes shorter.
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(sizeof kTypicalLine - 1));
}
BENCHMARK(BM_MoxLogWritten);

void BM_EncryptTypicalLine(benchmark::State& state) {
  const int n = static_cast<int>(sizeof kTypicalLine - 1);
  // CipherLength in written_record_bench.cc adds 10 bytes and at most 7 of padding to a line,
  // which the 17 spare bytes cover: 69 becomes 80.
  unsigned char out[sizeof kTypicalLine + 17];
  int length = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    EncryptLogRecord(reinterpret_cast<const unsigned char*>(kTypicalLine), n, kBenchKey,
                     out, &length);
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(length);
  }
  // Counts plaintext bytes, not the longer output.
  state.SetBytesProcessed(state.iterations() * n);
}
BENCHMARK(BM_EncryptTypicalLine);

}  // namespace

BENCHMARK_MAIN();
