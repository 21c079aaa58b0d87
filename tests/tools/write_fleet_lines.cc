// Writes a simulated fleet's logs for the trace lines check: CLIENTS folders
// client-<n>/, each with the logs of two modules, LINES records in all, an
// open note first in each log and times of day spread over the morning.
// Usage: write_fleet_lines DIR CLIENTS LINES. The key is TestLogs.h's.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tools/TestLogs.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    (void)std::fprintf(stderr, "usage: write_fleet_lines DIR CLIENTS LINES\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const long clients = std::atol(argv[2]);
  const long lines = std::atol(argv[3]);
  const char* modules[] = {"video_coder.log", "mox_qos.log"};
  const char* words[] = {"jitter 12 ms", "loss 3% on uplink", "sent 50 packets",
                         "congestion: rate down", "FEC on"};
  for (long c = 0; c < clients; ++c) {
    const std::filesystem::path folder = dir / ("client-" + std::to_string(c));
    std::filesystem::create_directories(folder);
    for (int m = 0; m < 2; ++m) {
      std::string bytes = moxtrace::testing::FrameRecord(moxtrace::testing::TraceLineAt(
          8, 0, 0, 0,
          "MoxTrace: opened 2027-01-0" + std::to_string(1 + c % 3) + " +0100 pid " +
              std::to_string(100 + c) + " MoxTrace 1.0.0"));
      for (long i = m; i < lines; i += 2) {
        const long ms = 8L * 3600000 + (i * 7919 + c * 104729) % (4L * 3600000);
        bytes += moxtrace::testing::FrameRecord(moxtrace::testing::TraceLineAt(
            static_cast<int>(ms / 3600000), static_cast<int>(ms / 60000 % 60),
            static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000),
            std::string(words[(i + c) % 5]) + " #" + std::to_string(i)));
      }
      std::ofstream(folder / modules[m], std::ios::binary) << bytes;
    }
  }
  return 0;
}
