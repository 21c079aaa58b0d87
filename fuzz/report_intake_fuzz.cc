// The report's intake on arbitrary sequences of samples, packet counts and
// clock moves. After every step each histogram's four bucket counts sum to
// its sample count (modulo 2^32, like the counts themselves), and each
// snapshot field holds the last value of its type that the report took.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "report/Histograms.h"
#include "report/SoloEffects.h"
#include "trace/TestEnvironment.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

class MovableClock final : public moxtrace::platform::Clock {
 public:
  uint32_t ticks = 0;
  moxtrace::platform::LocalTime Now() const override { return {1, 2, 3, 4}; }
  uint32_t Ticks() const override { return ticks; }
};

MovableClock g_clock;
// The whole run's environment, never ended.
moxtrace::trace::TestEnvironment* g_environment = nullptr;

void CheckHistograms(const CMoxReport& report) {
  for (const auto& histogram : moxtrace::report::kHistograms) {
    const _NeedTempDataStruct& temp = report.m_oNeedTempData;
    uint32_t sum = 0;
    for (auto bucket : histogram.buckets) {
      sum += temp.*bucket;
    }
    Check(sum == temp.*histogram.samples);
  }
}

uint32_t Load32(const uint8_t* p) {
  uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  g_environment = new moxtrace::trace::TestEnvironment(&g_clock);
  // The intake prints a line for each type it does not know.
  Check(std::freopen("/dev/null", "w", stdout) != nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using moxtrace::report::kSoloEffects;
  using moxtrace::report::kSoloTypeCount;
  g_clock.ticks = 0;
  CMoxReport report;
  // Steps of 6 bytes: what, a type, and a 32-bit value.
  for (std::size_t at = 0; at + 6 <= size; at += 6) {
    const uint8_t what = data[at] % 4;
    const uint8_t type = data[at + 1];
    const uint32_t value = Load32(data + at + 2);
    switch (what) {
      case 0: {
        // A sample of a type in range or a little beyond it.
        const int solo = type % (kSoloTypeCount + 3) - 1;
        const bool open = report.m_bReportTimeOver == 0 && report.m_bUseReport == 1;
        const _tag_MOXAudioQuality_ audioBefore = report.m_oAudioQuality;
        const _tag_MOXVideoQuality_ videoBefore = report.m_oVideoQuality;
        report.WriteGrossReport(static_cast<_ReportSoloType>(solo), value);
        const bool taken = open && solo >= 0 && solo < kSoloTypeCount;
        const auto* effect = taken ? &kSoloEffects[solo] : nullptr;
        if (effect != nullptr && effect->audioSnapshot != nullptr) {
          Check(report.m_oAudioQuality.*effect->audioSnapshot == value);
        } else {
          Check(std::memcmp(&audioBefore, &report.m_oAudioQuality, sizeof audioBefore) ==
                0);
        }
        if (effect != nullptr && effect->videoSnapshot != nullptr) {
          Check(report.m_oVideoQuality.*effect->videoSnapshot == value);
        } else {
          Check(std::memcmp(&videoBefore, &report.m_oVideoQuality, sizeof videoBefore) ==
                0);
        }
        break;
      }
      case 1:
        // Any type: the six packet kinds and the ones that are none.
        report.WriteGrossReport(static_cast<unsigned long>(type), value);
        break;
      case 2:
        // The tick counter moves by any amount, wrap included.
        g_clock.ticks += value;
        break;
      case 3: {
        // The snapshots handed out are the report's own.
        _tag_MOXAudioQuality_ audio{};
        _tag_MOXVideoQuality_ video{};
        report.GetAudioQualityInfo(&audio);
        report.GetVideoQualityInfo(&video);
        Check(std::memcmp(&audio, &report.m_oAudioQuality, sizeof audio) == 0);
        Check(std::memcmp(&video, &report.m_oVideoQuality, sizeof video) == 0);
        break;
      }
    }
    CheckHistograms(report);
  }
  return 0;
}
