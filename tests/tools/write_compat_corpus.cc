// Writes the inputs of the compatibility corpus (tests/tools/data/compat):
//   write_compat_corpus DIR
// Not a test. The corpus was written once with this program and is kept as
// it was: the inputs never change, whatever this program comes to write.
// The key is TestLogs.h's.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "tools/ReportCalls.h"
#include "tools/TestLogs.h"
#include "trace/TestEnvironment.h"

namespace {

namespace fs = std::filesystem;
using moxtrace::testing::FrameRecord;
using moxtrace::testing::FrameRecords;
using moxtrace::testing::TraceLineAt;
using moxtrace::testing::WriteFile;

// Ticks that move only as the calls say, so that every run writes the same.
class StepClock final : public moxtrace::platform::Clock {
 public:
  moxtrace::platform::LocalTime Now() const override { return {9, 0, 0, 0}; }
  uint32_t Ticks() const override { return ticks; }
  uint32_t ticks = 1000;
};

// The lines of a log of every shape the writer makes.
std::vector<std::string> PlainLines() {
  return {
      TraceLineAt(0, 0, 0, 0, "x"),
      TraceLineAt(9, 15, 2, 31, "audio engine started, 48000 Hz"),
      TraceLineAt(9, 15, 2, 32, "++++++++++ Entering [OpenCamera] ++++++++++"),
      TraceLineAt(9, 15, 2, 40, "---------- Exiting  [OpenCamera] ----------\n\n"),
      TraceLineAt(9, 15, 3, 0, "quote \" backslash \\ tab \t bell \a done"),
      TraceLineAt(9, 15, 3, 1, "bytes \xc3\xa9\xff\x01 end"),
      TraceLineAt(12, 0, 0, 0, "MoxTrace: 2 records lost: the disk was full"),
      TraceLineAt(12, 0, 1, 0, "MoxTrace: rotation 1"),
      "no prefix at all\n",
      TraceLineAt(23, 59, 59, 999, std::string(1008, 'm')).substr(0, 1023),
  };
}

std::string Numbered(const std::string& tag, int from, int count) {
  std::string bytes;
  for (int i = from; i < from + count; ++i) {
    bytes += FrameRecord(TraceLineAt(10, i / 60 % 60, i % 60, i % 1000,
                                     tag + " record " + std::to_string(i)));
  }
  return bytes;
}

// A log with one of each kind of damage between good records.
std::string DamagedLog() {
  std::string bytes = Numbered("damaged", 0, 3);
  bytes += std::string(37, '\x5a');  // bytes that frame as nothing
  bytes += Numbered("damaged", 3, 2);
  std::string flipped = FrameRecord(TraceLineAt(10, 0, 5, 0, "this record is flipped"));
  flipped[flipped.size() / 2] = static_cast<char>(flipped[flipped.size() / 2] ^ 0x40);
  bytes += flipped;
  bytes += Numbered("damaged", 5, 2);
  constexpr unsigned char kOtherKey[16] = {0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 1};
  bytes += FrameRecord(TraceLineAt(10, 0, 7, 0, "under another key"), kOtherKey);
  bytes += Numbered("damaged", 7, 2);
  // A zero tail, as a crash on a file system that extends before it writes
  // leaves one, then a good record, then one cut off at the end.
  bytes += std::string(64, '\0');
  bytes += Numbered("damaged", 9, 1);
  const std::string torn = FrameRecord(TraceLineAt(10, 0, 10, 0, "torn at the end"));
  bytes += torn.substr(0, torn.size() - 5);
  return bytes;
}

// A log whose key changes part-way and back: runs of another key's records
// between good ones, one just long enough to be said, one that a break in
// the framing ends, one that runs to the end of the file.
std::string KeyChangedLog() {
  constexpr unsigned char kOtherKey[16] = {0, 0, 0, 0, 0, 0, 0, 0,
                                           0, 0, 0, 0, 0, 0, 0, 1};
  auto other = [&](int from, int count) {
    std::string bytes;
    for (int i = from; i < from + count; ++i) {
      bytes += FrameRecord(
          TraceLineAt(11, 0, i % 60, 0, "other key " + std::to_string(i)), kOtherKey);
    }
    return bytes;
  };
  std::string bytes = Numbered("keyed", 0, 3);
  bytes += other(0, 4);
  bytes += Numbered("keyed", 3, 2);
  bytes += other(4, 6);
  bytes += Numbered("keyed", 5, 2);
  bytes += other(10, 5);
  bytes += std::string(37, '\x5a');
  bytes += Numbered("keyed", 7, 4);
  bytes += other(15, 8);
  return bytes;
}

void WriteDumps(const fs::path& dir) {
  StepClock clock;
  const moxtrace::trace::TestEnvironment environment(&clock);
  std::string log;
  std::string records;
  for (int i = 0; i < 3; ++i) {
    CMoxReport report;
    moxtrace::testing::FeedVariedCall(report, static_cast<uint32_t>(i + 1));
    clock.ticks += 60000 + 1000 * static_cast<uint32_t>(i);
    _NewGrossReportStruct gross;
    report.GetGrossReport(&gross);
    records.append(reinterpret_cast<const char*>(&gross), sizeof gross);
    if (i != 0) {
      continue;  // one dump in the log is enough; the records hold all three
    }
    log += FrameRecord(TraceLineAt(10, i, 0, 0, "video coder: keyframe requested"));
    for (const std::string& line : moxtrace::testing::DumpLines(report, 10, i, 30)) {
      log += FrameRecord(line);
    }
  }
  WriteFile(dir / "report_calls.log", log);
  WriteFile(dir / "calls.rec", records);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    (void)std::fprintf(stderr, "usage: write_compat_corpus DIR\n");
    return 2;
  }
  const fs::path dir = argv[1];
  fs::create_directories(dir / "rotated");
  fs::create_directories(dir / "gap");
  WriteFile(dir / "audio_engine.log", FrameRecords(PlainLines()));
  WriteFile(dir / "damaged.log", DamagedLog());
  WriteFile(dir / "empty.log", "");
  WriteFile(dir / "key_changed.log", KeyChangedLog());
  // A capped log after three rotations, and one whose NAME.2 is missing.
  WriteFile(dir / "rotated" / "app.log.3", Numbered("three", 0, 3));
  WriteFile(dir / "rotated" / "app.log.2", Numbered("two", 3, 3));
  WriteFile(dir / "rotated" / "app.log.1", Numbered("one", 6, 3));
  WriteFile(dir / "rotated" / "app.log", Numbered("current", 9, 2));
  WriteFile(dir / "gap" / "app.log.3", Numbered("three", 0, 2));
  WriteFile(dir / "gap" / "app.log.1", Numbered("one", 4, 2));
  WriteFile(dir / "gap" / "app.log", Numbered("current", 6, 2));
  WriteDumps(dir);
  return 0;
}
