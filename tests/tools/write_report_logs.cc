// Writes the inputs of the page and database checks into a directory:
// calls.log, a log of the report module holding several dumps among other
// modules' records and a note of lost records, and calls.rec, the same
// calls' 212-byte gross reports back to back. The key is TestLogs.h's.
#include <cstdio>
#include <filesystem>
#include <string>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "tools/ReportCalls.h"
#include "tools/TestLogs.h"
#include "trace/TestEnvironment.h"

namespace {

// Ticks that move only as the calls say, so that every run writes the same.
class StepClock final : public moxtrace::platform::Clock {
 public:
  moxtrace::platform::LocalTime Now() const override { return {9, 0, 0, 0}; }
  uint32_t Ticks() const override { return ticks; }
  uint32_t ticks = 1000;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    (void)std::fprintf(stderr, "usage: write_report_logs DIR CALLS\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const int calls = std::stoi(argv[2]);
  StepClock clock;
  const moxtrace::trace::TestEnvironment environment(&clock);
  std::string log;
  std::string records;
  for (int i = 0; i < calls; ++i) {
    CMoxReport report;
    moxtrace::testing::FeedVariedCall(report, static_cast<uint32_t>(i + 1));
    clock.ticks += 60000 + 1000 * static_cast<uint32_t>(i);
    _NewGrossReportStruct gross;
    report.GetGrossReport(&gross);  // no configuration: the dump goes nowhere
    records.append(reinterpret_cast<const char*>(&gross), sizeof gross);
    // One call a minute from 10:00, as a time of day.
    const int hour = (10 + i / 60) % 24;
    const int minute = i % 60;
    log += moxtrace::testing::FrameRecord(moxtrace::testing::TraceLineAt(
        hour, minute, 0, 0, "video coder: keyframe requested"));
    for (const std::string& line :
         moxtrace::testing::DumpLines(report, hour, minute, 30)) {
      log += moxtrace::testing::FrameRecord(line);
    }
    if (i == 0) {
      log += moxtrace::testing::FrameRecord(moxtrace::testing::TraceLineAt(
          hour, minute, 31, 0, "MoxTrace: 3 records lost: the disk was full"));
    }
  }
  moxtrace::testing::WriteFile(dir / "calls.log", log);
  moxtrace::testing::WriteFile(dir / "calls.rec", records);
  return 0;
}
