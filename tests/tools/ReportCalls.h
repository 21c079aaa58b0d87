// Calls for the report reader's tests: samples fed to a CMoxReport, and the
// dump of a finished report as the trace lines that OutputMember writes.
#ifndef MOXTRACE_TESTS_TOOLS_REPORTCALLS_H_
#define MOXTRACE_TESTS_TOOLS_REPORTCALLS_H_

#include <cstdint>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "report/DumpRender.h"
#include "report/DumpTable.h"
#include "tools/TestLogs.h"

namespace moxtrace::testing {

// A call with known values: each histogram's samples are chosen so that
// its percentages are plain to see.
inline void FeedKnownCall(CMoxReport& r) {
  const auto feed = [&r](_ReportSoloType type,
                         std::initializer_list<unsigned long> values) {
    for (const unsigned long v : values) {
      r.WriteGrossReport(type, v);
    }
  };
  feed(REPORT_SOLO_COMMON_START, {0});
  feed(REPORT_SOLO_HARDWARE_ABILITY, {3});
  feed(REPORT_SOLO_CPU_FREQ, {28});
  feed(REPORT_SOLO_DISPLAY_TYPE, {300});  // keeps its low byte, 44
  feed(REPORT_SOLO_VIDEO_WIDTH, {640});
  feed(REPORT_SOLO_VIDEO_HEIGHT, {480});
  feed(REPORT_SOLO_AUDIO_SEND_LOSS, {1, 5, 12, 40});     // 25 % each
  feed(REPORT_SOLO_VIDEO_RECV_LOSS, {0, 2, 3, 15, 25});  // 60, 0, 20, 20
  feed(REPORT_SOLO_VIDEO_TIME_DELAY, {100, 200});        // 50, 50, 0, 0
  feed(REPORT_SOLO_CPU_USAGE, {14, 15, 50});             // 33, 33, 0, 33
  feed(REPORT_SOLO_IFRAME_PKTS_TOTAL,
       {2, 3, 4, 5, 6, 7, 8, 9, 10, 11});                   // 10, 20, 20, 50
  feed(REPORT_SOLO_INSIDE_VIDEO_SEND_BR, {100, 100, 300});  // 0, 66, 0, 33
  feed(REPORT_SOLO_VIDEO_MAX_GAP_TIME, {900});        // takes the place of that count
  feed(REPORT_SOLO_VIDEO_SEND_FPS, {0, 15, 15, 30});  // 25, 50, 25, 0
  feed(REPORT_SOLO_AUDIO_ERROR, {0x25});
  feed(REPORT_SOLO_VIDEO_ERROR, {0x41});
  feed(REPORT_SOLO_MEDIA_ERROR_CODE, {7});
  feed(REPORT_SOLO_AUDIO_BYTES_RECV, {5000000});
  feed(REPORT_SOLO_AUDIO_BYTES_SEND, {1000});
  feed(REPORT_SOLO_VIDEO_PACKETS_RECV, {10});
  feed(REPORT_SOLO_VIDEO_PACKETS_SEND, {20});
  r.WriteGrossReport(REPORT_PKT_RTP_SEND, 12);
}

// A varied call: `seed` picks its samples. Odd seeds have little audio
// trouble; every third call loses much video; every seventh is audio only,
// so that its video values hold no data.
inline void FeedVariedCall(CMoxReport& r, uint32_t seed) {
  uint32_t x = seed * 2654435761u + 1;
  const auto next = [&x](uint32_t below) {
    x = x * 1664525u + 1013904223u;
    return static_cast<unsigned long>((x >> 8) % below);
  };
  r.WriteGrossReport(REPORT_SOLO_COMMON_START, 0);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 320 + 160 * (seed % 3));
  r.WriteGrossReport(REPORT_SOLO_VIDEO_HEIGHT, 240 + 120 * (seed % 3));
  const bool video = seed % 7 != 0;
  for (int second = 0; second < 60; ++second) {
    for (int type = REPORT_SOLO_AUDIO_SEND_LOSS; type <= REPORT_SOLO_AUDIO_SEND_DELAY;
         ++type) {
      r.WriteGrossReport(static_cast<_ReportSoloType>(type), next(seed % 2 ? 4 : 700));
    }
    r.WriteGrossReport(REPORT_SOLO_CPU_USAGE, next(70));
    r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_RECV, 4000 + next(100));
    r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_SEND, 4000 + next(100));
    if (!video) {
      continue;
    }
    for (int type = REPORT_SOLO_IFRAME_PKTS_TOTAL;
         type <= REPORT_SOLO_ACTUAL_VIDEO_RECV_BR; ++type) {
      r.WriteGrossReport(static_cast<_ReportSoloType>(type), next(260));
    }
    for (int type = REPORT_SOLO_VIDEO_RECV_LOSS; type <= REPORT_SOLO_VIDEO_TIME_DELAY;
         ++type) {
      r.WriteGrossReport(static_cast<_ReportSoloType>(type), next(seed % 3 ? 4 : 40));
    }
    r.WriteGrossReport(REPORT_SOLO_VIDEO_PACKETS_RECV, 30 + next(5));
    r.WriteGrossReport(REPORT_SOLO_VIDEO_PACKETS_SEND, 30 + next(5));
  }
  r.WriteGrossReport(REPORT_SOLO_AUDIO_ERROR, seed & 0x3F);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_ERROR, (seed * 37) & 0xFF);
}

// The trace lines of a finished report's dump, stamped with the given time
// of day, exactly as OutputMember writes them.
inline std::vector<std::string> DumpLines(const CMoxReport& r, int hour, int minute,
                                          int second) {
  std::vector<std::string> lines;
  char message[report::kDumpMessageCapacity];
  for (const report::DumpRow& row : report::kDumpRows) {
    report::RenderDumpRow(row, r, message, sizeof message);
    lines.push_back(TraceLineAt(hour, minute, second, 0, message));
  }
  return lines;
}

}  // namespace moxtrace::testing

#endif  // MOXTRACE_TESTS_TOOLS_REPORTCALLS_H_
