// What `moxlog report` costs per call: reading it into its value, then its
// JSON line, its CSV row and its text summary, for a call read back from a
// dump (the largest: every field, the working record and exact counts).
#include <benchmark/benchmark.h>

#include <string>

#include "MoxTrace.h"
#include "tools/ReportCalls.h"
#include "tools/callmodel/DumpParser.h"
#include "tools/callmodel/TextSummary.h"
#include "tools/report/ReportCsv.h"
#include "tools/report/ReportJson.h"

namespace {

moxtrace::reading::CallValue ReadCall() {
  CMoxReport report;
  moxtrace::testing::FeedVariedCall(report, 2);
  _NewGrossReportStruct gross;
  report.GetGrossReport(&gross);  // no configuration: the dump goes nowhere
  moxtrace::reading::DumpParser parser("fleet/host-0042/mox_report.log");
  uint64_t offset = 0;
  for (const std::string& line : moxtrace::testing::DumpLines(report, 10, 0, 0)) {
    parser.Add(offset, line);
    offset += line.size() + 20;
  }
  parser.Finish();
  return moxtrace::reading::ReadCall(parser.Take().front());
}

// Reading a call into the value that every output walks, once a call.
void BM_ReadCall(benchmark::State& state) {
  const moxtrace::reading::CallValue call = ReadCall();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(moxtrace::reading::ReadCall(call.source));
  }
}
BENCHMARK(BM_ReadCall)->Unit(benchmark::kMicrosecond);

void BM_CallJson(benchmark::State& state) {
  const moxtrace::reading::CallValue call = ReadCall();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(moxtrace::tools::CallJson(call));
  }
}
BENCHMARK(BM_CallJson)->Unit(benchmark::kMicrosecond);

void BM_CsvRow(benchmark::State& state) {
  const moxtrace::reading::CallValue call = ReadCall();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(moxtrace::tools::CsvRow(call));
  }
}
BENCHMARK(BM_CsvRow)->Unit(benchmark::kMicrosecond);

void BM_TextSummary(benchmark::State& state) {
  const moxtrace::reading::CallValue call = ReadCall();
  for (auto _ : state) {  // NOLINT(clang-analyzer-deadcode.DeadStores)
    benchmark::DoNotOptimize(moxtrace::reading::TextSummary(call));
  }
}
BENCHMARK(BM_TextSummary)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
