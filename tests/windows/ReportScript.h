// One call's worth of samples and packet counts, fed on a clock that only
// the script moves, so that a report built by either system's code comes out
// byte for byte the same: the records are the boundary that hosts rely on.
#ifndef MOXTRACE_TESTS_WINDOWS_REPORTSCRIPT_H_
#define MOXTRACE_TESTS_WINDOWS_REPORTSCRIPT_H_

#include <cstdint>
#include <string>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "trace/TestEnvironment.h"
#include "windows/WineOutput.h"

namespace moxtrace::test {

class ScriptClock final : public platform::Clock {
 public:
  platform::LocalTime Now() const override { return {10, 20, 30, 400}; }
  uint32_t Ticks() const override { return ticks; }
  uint32_t ticks = 0xFFFF0000u;  // wraps during the call
};

template <typename T>
std::string BytesOf(const T& record) {
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Feeds every sample type and packet kind a spread of values, takes the
// snapshots along the way and the gross report at the end. Gives the hex of
// each record handed out, in order, one a line.
inline std::string RunReportScript() {
  ScriptClock clock;
  const trace::TestEnvironment environment(&clock);
  std::string out;
  {
    CMoxReport report;
    const unsigned long pkts[] = {REPORT_PKT_RTCP_RECV,        REPORT_PKT_RTP_RECV,
                                  REPORT_PKT_RTCP_RECV_EFFECT, REPORT_PKT_RTP_RECV_EFFECT,
                                  REPORT_PKT_RTCP_SEND,        REPORT_PKT_RTP_SEND};
    for (uint32_t round = 0; round < 40; ++round) {
      clock.ticks += 250 + 17 * round;
      for (int type = 0; type <= 52; ++type) {
        const unsigned long value =
            (round * 37u + static_cast<uint32_t>(type) * 11u) % 400u;
        report.WriteGrossReport(static_cast<_ReportSoloType>(type), value);
      }
      for (unsigned long pkt : pkts) {
        report.WriteGrossReport(pkt, round % 7u + 1u);
      }
      if (round % 10 == 9) {
        _tag_MOXAudioQuality_ audio{};
        _tag_MOXVideoQuality_ video{};
        report.GetAudioQualityInfo(&audio);
        report.GetVideoQualityInfo(&video);
        out += ToHex(BytesOf(audio)) + "\n" + ToHex(BytesOf(video)) + "\n";
      }
    }
    clock.ticks += 60000;
    _NewGrossReportStruct gross{};
    report.GetGrossReport(&gross);
    out += ToHex(BytesOf(gross)) + "\n";
  }
  return out;
}

}  // namespace moxtrace::test

#endif  // MOXTRACE_TESTS_WINDOWS_REPORTSCRIPT_H_
