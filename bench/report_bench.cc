// What the report costs: one sample through the intake, one packet count,
// and the final computation without the dump.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "MoxTrace.h"

namespace {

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
constexpr size_t kSampleCount = sizeof kSamples / sizeof kSamples[0];

void BM_WriteGrossReportSample(benchmark::State& state) {
  CMoxReport report;
  size_t i = 0;
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    const Sample& s = kSamples[i];
    i = (i + 1) % kSampleCount;
    benchmark::DoNotOptimize(report.WriteGrossReport(s.type, s.value));
  }
  benchmark::DoNotOptimize(report.m_oNeedTempData);
}
BENCHMARK(BM_WriteGrossReportSample);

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

BENCHMARK_MAIN();
