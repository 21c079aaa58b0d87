// The latency of one MoxLog call on one thread, 100-character messages, in
// three modes side by side in one run: synchronous, queued, and a floor
// loop that only formats and enciphers into memory (what a queued call must
// do anyway). Prints p50, p99, p99.9, p99.99 and the maximum of each, in
// microseconds. Run it beside a disk that is busy writing, for instance
//   while :; do dd if=/dev/zero of=FILE bs=1M count=4096 conv=fsync; done
// to see the disk's stalls reach the synchronous caller and not the queued
// one. MOXTRACE_LATENCY_RECORDS sets the records per mode (1,000,000;
// 20,000 with MOXTRACE_BENCH_QUICK).
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "bench/BenchLog.h"
#include "platform/Platform.h"
#include "trace/LogRecord.h"
#include "trace/TraceLine.h"

namespace {

namespace fs = std::filesystem;

std::uint64_t Nanoseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::uint64_t>(now.tv_sec) * 1000000000u +
         static_cast<std::uint64_t>(now.tv_nsec);
}

void Print(const char* mode, std::vector<std::uint64_t>& ns, std::size_t refused) {
  std::sort(ns.begin(), ns.end());
  auto at = [&ns](double q) {
    return static_cast<double>(
               ns[std::min(ns.size() - 1, static_cast<std::size_t>(
                                              q * static_cast<double>(ns.size())))]) /
           1000.0;
  };
  std::printf("%-12s %9.2f %9.2f %9.2f %9.2f %10.1f   %zu refused\n", mode, at(0.5),
              at(0.99), at(0.999), at(0.9999), static_cast<double>(ns.back()) / 1000.0,
              refused);
}

}  // namespace

int main() {
  std::size_t records = std::getenv("MOXTRACE_BENCH_QUICK") != nullptr ? 20000 : 1000000;
  if (const char* count = std::getenv("MOXTRACE_LATENCY_RECORDS")) {
    records = static_cast<std::size_t>(std::strtoul(count, nullptr, 10));
  }
  const fs::path dir = moxtrace::bench::BenchLogDirectory();
  fs::remove_all(dir);
  fs::create_directories(dir);
  std::ofstream(moxtrace::bench::ExecutableDirectory() / "MoxTraceCfg.ini")
      << "[GLOBALINFO]\nTraceFileRoot=" << dir.string() << "/\n"
      << "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=sync.log\n"
      << "[VIDEO_DECODER_MODULE]\ntracemode=open\ntracefilename=queued.log\n"
      << "tracequeue=65536\n";
  static const unsigned char kKey[16] = {0x3a, 0x91, 0x5c, 0x07, 0xe2, 0x4b, 0xd8, 0x16,
                                         0x6f, 0xa3, 0x20, 0xcc, 0x79, 0x05, 0xbe, 0x42};
  MoxSetLogKey(kKey);
  if (OpenMoxLogFile(VIDEO_CODER_MODULE) != 0 ||
      OpenMoxLogFile(VIDEO_DECODER_MODULE) != 0) {
    (void)std::fputs("the modules did not open\n", stderr);
    return 1;
  }
  const std::string filler(100 - 14, 'x');  // "frame NNNNNN: " and filler
  moxtrace::trace::LogKey key{};
  std::copy(std::begin(kKey), std::end(kKey), key.begin());
  std::vector<std::uint64_t> floor(records);
  std::vector<std::uint64_t> sync(records);
  std::vector<std::uint64_t> queued(records);
  std::size_t refusedSync = 0;
  std::size_t refusedQueued = 0;
  // The modes take turns record by record, so that each meets the same
  // moments of the disk's and the system's stalls.
  for (std::size_t i = 0; i < records; ++i) {
    const int frame = 100000 + static_cast<int>(i % 900000);
    std::uint64_t start = Nanoseconds();
    {
      char message[moxtrace::trace::kMessageBufferSize];
      (void)std::snprintf(message, sizeof message, "frame %06d: %s", frame,
                          filler.c_str());
      char line[moxtrace::trace::kMaxTraceLine + 1];
      const std::size_t length = moxtrace::trace::FormatTraceLine(
          moxtrace::platform::CurrentLocalTime(), message, line);
      std::uint8_t bytes[moxtrace::trace::kMaxRecordSize];
      moxtrace::trace::EncodeRecord(line, length, key, bytes);
      asm volatile("" : : "r"(bytes) : "memory");
    }
    floor[i] = Nanoseconds() - start;
    start = Nanoseconds();
    refusedSync += MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "frame %06d: %s", frame,
                          filler.c_str()) == 1
                       ? 0u
                       : 1u;
    sync[i] = Nanoseconds() - start;
    start = Nanoseconds();
    refusedQueued += MoxLog(VIDEO_DECODER_MODULE, TRACE_LEVEL_INFO, "frame %06d: %s",
                            frame, filler.c_str()) == 1
                         ? 0u
                         : 1u;
    queued[i] = Nanoseconds() - start;
  }
  CloseMoxLogFile(VIDEO_CODER_MODULE);
  CloseMoxLogFile(VIDEO_DECODER_MODULE);
  std::printf("%zu records of 100 characters per mode, one thread, microseconds\n",
              records);
  std::printf("%-12s %9s %9s %9s %9s %10s\n", "mode", "p50", "p99", "p99.9", "p99.99",
              "max");
  Print("floor", floor, 0);
  Print("synchronous", sync, refusedSync);
  Print("queued", queued, refusedQueued);
  fs::remove_all(dir);
  return 0;
}
