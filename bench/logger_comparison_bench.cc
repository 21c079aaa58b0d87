// MoxTrace's trace log beside the loggers a host would otherwise pick: spdlog
// with a file sink and plain stdio. Every contender flushes each record, as
// MoxLog does, so that a crash loses nothing; the filtered cases measure a
// message below the logger's level.
#include <benchmark/benchmark.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "MoxTrace.h"

namespace {

namespace fs = std::filesystem;

const unsigned char kKey[16] = {0x3a, 0x91, 0x5c, 0x07, 0xe2, 0x4b, 0xd8, 0x16,
                                0x6f, 0xa3, 0x20, 0xcc, 0x79, 0x05, 0xbe, 0x42};

// Resolves the link to the running program, so the paths do not depend on the working directory.
fs::path ExecutableDirectory() {
  return fs::read_symlink("/proc/self/exe").parent_path();
}

fs::path LogDirectory() { return ExecutableDirectory() / "comparison-logs"; }

// Opens VIDEO_CODER_MODULE at the default threshold 4 once per process.
void OpenMoxTraceModule() {
  // The initialiser runs on the first call alone; later calls just test its result. This matters
  // because it deletes the log directory, which would take the other loggers' files with it.
  static const bool opened = [] {
    fs::remove_all(LogDirectory());
    // The stream is a temporary, closed at the end of this statement, so the settings are written
    // out before the module is opened.
    std::ofstream(ExecutableDirectory() / "MoxTraceCfg.ini")
        << "[GLOBALINFO]\nTraceFileRoot=" << LogDirectory().string() << "/\n"
        << "[VIDEO_CODER_MODULE]\ntracemode=open\ntracefilename=moxtrace.log\n";
    MoxSetLogKey(kKey);
    return OpenMoxLogFile(VIDEO_CODER_MODULE) == 0;
  }();
  if (!opened) std::abort();
}

std::shared_ptr<spdlog::logger> SpdlogFileLogger() {
  static std::shared_ptr<spdlog::logger> logger = [] {
    OpenMoxTraceModule();  // creates the log directory
    auto l =
        spdlog::basic_logger_st("comparison", (LogDirectory() / "spdlog.log").string());
    // Gives the same time prefix as the stdio case, hours to milliseconds and a tab, so that the
    // formatting work is alike.
    l->set_pattern("[%H:%M:%S:%e]\t%v");
    l->set_level(spdlog::level::info);
    // Flushes each record at info or above, which includes the warnings written by
    // BM_Spdlog_Written.
    l->flush_on(spdlog::level::info);
    return l;
  }();
  return logger;
}

void BM_MoxLog_Written(benchmark::State& state) {
  OpenMoxTraceModule();
  int frame = 0;
  for (auto _ : state) {
    MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_WARNING, "frame %d encoded in %d us, %s",
           ++frame, 1234, "key frame");
  }
}
BENCHMARK(BM_MoxLog_Written);

void BM_Spdlog_Written(benchmark::State& state) {
  auto logger = SpdlogFileLogger();
  int frame = 0;
  for (auto _ : state) {
    logger->warn("frame {} encoded in {} us, {}", ++frame, 1234, "key frame");
  }
}
BENCHMARK(BM_Spdlog_Written);

void BM_Stdio_Written(benchmark::State& state) {
  OpenMoxTraceModule();
  // Opened for appending, since the library may enter this function several times; each entry
  // continues the file.
  std::FILE* file = std::fopen((LogDirectory() / "stdio.log").c_str(), "ab");
  int frame = 0;
  for (auto _ : state) {
    timespec now{};
    // Reading the clock and converting to local time stay inside the loop, as they are part of the
    // cost of a stamped record.
    clock_gettime(CLOCK_REALTIME, &now);
    tm local{};
    localtime_r(&now.tv_sec, &local);
    // The nanoseconds are cut down to milliseconds: 45,678,901 / 1,000,000 is 45, printed as 045.
    std::fprintf(file, "[%02d:%02d:%02d:%03ld]\tframe %d encoded in %d us, %s\n",
                 local.tm_hour, local.tm_min, local.tm_sec, now.tv_nsec / 1000000,
                 ++frame, 1234, "key frame");
    // Hands the record to the kernel, where it outlives a crash of the process, but does not force
    // it to disk.
    std::fflush(file);
  }
  std::fclose(file);
}
BENCHMARK(BM_Stdio_Written);

void BM_MoxLog_Filtered(benchmark::State& state) {
  OpenMoxTraceModule();
  int frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_VERBOSE,
                                    "frame %d encoded in %d us, %s", ++frame, 1234,
                                    "key frame"));
  }
}
BENCHMARK(BM_MoxLog_Filtered);

void BM_Spdlog_Filtered(benchmark::State& state) {
  auto logger = SpdlogFileLogger();
  int frame = 0;
  for (auto _ : state) {
    // Debug lies below the logger's info level, so nothing is formatted or written, though ++frame
    // is still evaluated.
    logger->debug("frame {} encoded in {} us, {}", ++frame, 1234, "key frame");
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Spdlog_Filtered);

}  // namespace

// Uses the library's own main, so the figures appear in its usual table, without the goals that
// RunComparisons prints.
BENCHMARK_MAIN();
