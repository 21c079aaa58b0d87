// Module logs switched on for a benchmark program: VIDEO_CODER_MODULE (and
// a capped VIDEO_DECODER_MODULE) at the default threshold 4, logging into a directory
// beside the executable (where the library looks for MoxTraceCfg.ini).
#ifndef MOXTRACE_BENCH_BENCHLOG_H_
#define MOXTRACE_BENCH_BENCHLOG_H_

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "MoxTrace.h"

namespace moxtrace::bench {

inline std::filesystem::path ExecutableDirectory() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path();
}

// The directory of the program's logs, created afresh by OpenBenchLog.
inline std::filesystem::path BenchLogDirectory() {
  return ExecutableDirectory() / "bench-logs";
}

// VIDEO_DECODER_MODULE logs the same way with a size cap of 64 MiB (one
// rotated file kept), so that the cap's counting, its checks every 64 KiB
// or 100 ms, and a rotation now and then are in its figures.
inline constexpr int kCappedLogKiB = 64 * 1024;

// Opens the modules once per process; stops the program if it cannot.
inline void OpenBenchLog() {
  static const bool opened = [] {
    // Not a secret: the benchmark's logs are thrown away.
    static const unsigned char kKey[16] = {0x3a, 0x91, 0x5c, 0x07, 0xe2, 0x4b,
                                           0xd8, 0x16, 0x6f, 0xa3, 0x20, 0xcc,
                                           0x79, 0x05, 0xbe, 0x42};
    std::filesystem::remove_all(BenchLogDirectory());
    std::filesystem::create_directories(BenchLogDirectory());
    std::ofstream(ExecutableDirectory() / "MoxTraceCfg.ini")
        << "[GLOBALINFO]\nTraceFileRoot=" << BenchLogDirectory().string() << "/\n"
        << "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=moxtrace.log\n"
        << "[VIDEO_DECODER_MODULE]\ntracemode=open\ntracefilename=capped.log\n"
        << "tracemaxsize=" << kCappedLogKiB << "\ntracekeep=1\n";
    MoxSetLogKey(kKey);
    return OpenMoxLogFile(VIDEO_CODER_MODULE) == 0 &&
           OpenMoxLogFile(VIDEO_DECODER_MODULE) == 0;
  }();
  if (!opened) {
    std::abort();
  }
}

}  // namespace moxtrace::bench

#endif  // MOXTRACE_BENCH_BENCHLOG_H_
