// Another process on a test's logs, run in one of three ways. Each writes
// the number of records that MoxLog acknowledged to COUNT-FILE when it is
// done. The configuration lies beside this program and the key comes from
// MOXTRACE_LOG_KEY.
//
//   lock_peer CYCLES RECORDS COUNT-FILE
//     opens VIDEO_CODER_MODULE, writes RECORDS records "p <cycle> <i>" and
//     closes it, cycle after cycle, as a second program of the host would;
//     each open checks and may mend the file's tail.
//   lock_peer modules M RECORDS COUNT-FILE
//     M threads at once, thread k making RECORDS calls to module k (0 to 7),
//     each opened once; the records are numbered "p <i>" as acknowledged,
//     so that one refused leaves no gap.
//   lock_peer stall RECORDS COUNT-FILE STALLED RELEASE
//     writes RECORDS records "p <i>" to VIDEO_CODER_MODULE; inside the system
//     write of record RECORDS / 2 (under its record's lock, where there is
//     one) it creates STALLED and stalls until RELEASE exists, as a process
//     stopped in the middle of a record would.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "trace/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

bool WriteCount(const char* path, long acknowledged) {
  std::FILE* count = std::fopen(path, "w");
  if (count == nullptr) {
    return false;
  }
  (void)std::fprintf(count, "%ld\n", acknowledged);
  return std::fclose(count) == 0;
}

int Cycles(long cycles, long records, const char* countFile) {
  long acknowledged = 0;
  for (long cycle = 0; cycle < cycles; ++cycle) {
    if (OpenMoxLogFile(VIDEO_CODER_MODULE) != 0) {
      (void)std::fprintf(stderr, "open %ld failed\n", cycle);
      return 1;
    }
    for (long i = 0; i < records; ++i) {
      acknowledged +=
          MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "p %ld %ld peer record", cycle, i);
    }
    CloseMoxLogFile(VIDEO_CODER_MODULE);
  }
  return WriteCount(countFile, acknowledged) ? 0 : 1;
}

int Modules(int modules, long records, const char* countFile) {
  std::atomic<long> acknowledged{0};
  std::atomic<bool> opened{true};
  std::vector<std::thread> threads;
  for (int k = 0; k < modules; ++k) {
    threads.emplace_back([k, records, &acknowledged, &opened] {
      const auto module = static_cast<TRACE_MODULE>(k);
      if (OpenMoxLogFile(module) != 0) {
        opened = false;
        return;
      }
      long mine = 0;
      for (long i = 0; i < records; ++i) {
        mine +=
            MoxLog(module, TRACE_LEVEL_INFO, "p %ld peer record of module %d", mine, k);
      }
      acknowledged += mine;
      CloseMoxLogFile(module);
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  return opened && WriteCount(countFile, acknowledged) ? 0 : 1;
}

// Stalls inside the system write of one record.
class StallOnce final : public moxtrace::platform::WriteFaults {
 public:
  StallOnce(long at, fs::path stalled, fs::path release)
      : at_(at), stalled_(std::move(stalled)), release_(std::move(release)) {}
  std::optional<moxtrace::platform::WriteResult> Next(std::size_t /*n*/) override {
    if (writes_++ == at_) {
      std::ofstream(stalled_).put('1');
      while (!fs::exists(release_)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
    }
    return std::nullopt;
  }

 private:
  long writes_ = 0;
  long at_;
  fs::path stalled_;
  fs::path release_;
};

int Stall(long records, const char* countFile, const char* stalled, const char* release) {
  moxtrace::trace::TestEnvironment environment;
  if (OpenMoxLogFile(VIDEO_CODER_MODULE) != 0) {
    return 1;
  }
  StallOnce stall(records / 2, stalled, release);
  environment.SetWriteFaults(&stall);
  long acknowledged = 0;
  for (long i = 0; i < records; ++i) {
    acknowledged += MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "p %ld peer record", i);
  }
  environment.SetWriteFaults(nullptr);
  CloseMoxLogFile(VIDEO_CODER_MODULE);
  return WriteCount(countFile, acknowledged) ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (argc == 5 && mode == "modules") {
    return Modules(std::atoi(argv[2]), std::strtol(argv[3], nullptr, 10), argv[4]);
  }
  if (argc == 6 && mode == "stall") {
    return Stall(std::strtol(argv[2], nullptr, 10), argv[3], argv[4], argv[5]);
  }
  if (argc == 4) {
    return Cycles(std::strtol(argv[1], nullptr, 10), std::strtol(argv[2], nullptr, 10),
                  argv[3]);
  }
  (void)std::fputs(
      "usage: lock_peer CYCLES RECORDS COUNT-FILE\n"
      "       lock_peer modules M RECORDS COUNT-FILE\n"
      "       lock_peer stall RECORDS COUNT-FILE STALLED RELEASE\n",
      stderr);
  return 2;
}
