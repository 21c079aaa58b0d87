// What the report costs: one sample through the intake against a minimal
// intake written here, one packet count, and the final computation without
// the dump.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "MoxTrace.h"
#include "bench/Comparison.h"

namespace {

// Audio send-loss values that fall into each of the four buckets in turn,
// so that the bucket choice does not always take the same branch.
constexpr uint32_t kLossValues[] = {2, 7, 25, 40, 0, 10, 11, 31};
constexpr std::size_t kLossValueCount = sizeof kLossValues / sizeof kLossValues[0];

// The least an intake of one audio send-loss sample can do, on the report's
// own fields: the type's bounds, the reporting gate, the three-bound bucket
// choice and three increments (the written flag, the count, the bucket),
// and the snapshot store.
[[gnu::noinline]] int MinimalIntake(CMoxReport& report, int32_t type, uint32_t v) {
  report.m_bReportWritten = 1;
  if (type < 0 || type > 52) {
    return 0;
  }
  if (report.m_bUseReport != 1 || report.m_bReportTimeOver != 0) {
    return 1;
  }
  _NeedTempDataStruct& temp = report.m_oNeedTempData;
  temp.ulA_SendLossSamples += 1;
  if (v <= 3) {
    temp.ulA_SendLossNum1 += 1;
  } else if (v <= 10) {
    temp.ulA_SendLossNum2 += 1;
  } else if (v <= 30) {
    temp.ulA_SendLossNum3 += 1;
  } else {
    temp.ulA_SendLossNum4 += 1;
  }
  report.m_oAudioQuality.ulCurAudioSendLoss = v;
  return 1;
}

void BM_MinimalIntake(benchmark::State& state) {
  CMoxReport report;
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const uint32_t v = kLossValues[i];
    i = (i + 1) % kLossValueCount;
    // The type comes in at run time, as the library's does: no clone of
    // the function may drop the bounds check.
    int32_t type = REPORT_SOLO_AUDIO_SEND_LOSS;
    benchmark::DoNotOptimize(type);
    benchmark::DoNotOptimize(MinimalIntake(report, type, v));
  }
  benchmark::DoNotOptimize(report.m_oNeedTempData);
}
BENCHMARK(BM_MinimalIntake);

void BM_WriteGrossReportHistogram(benchmark::State& state) {
  CMoxReport report;
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const uint32_t v = kLossValues[i];
    i = (i + 1) % kLossValueCount;
    _ReportSoloType type = REPORT_SOLO_AUDIO_SEND_LOSS;
    benchmark::DoNotOptimize(type);
    benchmark::DoNotOptimize(report.WriteGrossReport(type, v));
  }
  benchmark::DoNotOptimize(report.m_oNeedTempData);
}
BENCHMARK(BM_WriteGrossReportHistogram);

// A spread of sample types and values, so that the effect lookup and the
// histogram buckets do not always take the same branch.
struct Sample {
  _ReportSoloType type;
  unsigned long value;
};
constexpr Sample kSamples[] = {
    {REPORT_SOLO_AUDIO_SEND_LOSS, 2},    {REPORT_SOLO_VIDEO_SEND_FPS, 25},
    {REPORT_SOLO_AUDIO_BYTES_SEND, 160}, {REPORT_SOLO_INSIDE_VIDEO_SEND_BR, 150},
    {REPORT_SOLO_CPU_USAGE, 37},         {REPORT_SOLO_VIDEO_RECV_LOSS, 12},
    {REPORT_SOLO_VIDEO_PACKETS_SEND, 3}, {REPORT_SOLO_AUDIO_SEND_DELAY, 420},
};
constexpr std::size_t kSampleCount = sizeof kSamples / sizeof kSamples[0];

void BM_WriteGrossReportMixed(benchmark::State& state) {
  CMoxReport report;
  std::size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const Sample& s = kSamples[i];
    i = (i + 1) % kSampleCount;
    benchmark::DoNotOptimize(report.WriteGrossReport(s.type, s.value));
  }
  benchmark::DoNotOptimize(report.m_oNeedTempData);
}
BENCHMARK(BM_WriteGrossReportMixed);

void BM_WriteGrossReportPacketCount(benchmark::State& state) {
  CMoxReport report;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(report.WriteGrossReport(REPORT_PKT_RTP_RECV_EFFECT, 1ul));
  }
  benchmark::DoNotOptimize(report.m_oNeedTempData);
}
BENCHMARK(BM_WriteGrossReportPacketCount);

// The arithmetic of GetGrossReport on a report with every histogram filled:
// both computations, without the copy to the host and the dump.
void BM_FinalComputation(benchmark::State& state) {
  CMoxReport report;
  for (int32_t type = 0; type < 53; ++type) {
    for (unsigned long v = 0; v < 300; v += 7) {
      report.WriteGrossReport(static_cast<_ReportSoloType>(type), v);
    }
  }
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    report.CalculateFinalReportAudio(600000);
    report.CalculateFinalReportVideo();
    benchmark::DoNotOptimize(report.m_oGrossReportStruct);
  }
}
BENCHMARK(BM_FinalComputation);

}  // namespace

int main(int argc, char** argv) {
  using moxtrace::bench::Comparison;
  return moxtrace::bench::RunComparisons(
      argc, argv,
      {
          {"WriteGrossReport (a histogram sample) / minimal intake",
           "BM_WriteGrossReportHistogram",
           {"BM_MinimalIntake"},
           Comparison::Kind::kRatio,
           1.3},
          {"WriteGrossReport (eight types in turn) / minimal intake",
           "BM_WriteGrossReportMixed",
           {"BM_MinimalIntake"}},
      });
}
