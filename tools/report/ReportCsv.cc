// The columns, listed once; the header, the rows and the schemas follow it.
#include "tools/report/ReportCsv.h"

#include "tools/callmodel/Findings.h"
#include "tools/callmodel/NoData.h"
#include "tools/report/CsvCell.h"

namespace moxtrace::tools {
namespace {

std::vector<CsvColumn> MakeColumns() {
  std::vector<CsvColumn> columns = {
      {"file", ColumnType::kText, false},      {"offset", ColumnType::kUInt64, false},
      {"source", ColumnType::kText, false},    {"time", ColumnType::kText, true},
      {"complete", ColumnType::kUInt8, false}, {"verdict", ColumnType::kText, false},
  };
  for (const reading::FieldInfo& field : reading::kGrossFields) {
    columns.push_back(
        {field.name, field.width == 1 ? ColumnType::kUInt8 : ColumnType::kUInt32, true});
  }
  const reading::CallReport none;
  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    const std::string name =
        reading::ViewHistogram(none, static_cast<report::HistogramId>(id)).name;
    columns.push_back({name + "_samples", ColumnType::kUInt32, true});
    for (int i = 1; i <= 4; ++i) {
      columns.push_back({name + "_pct" + std::to_string(i), ColumnType::kUInt8, true});
    }
  }
  for (std::size_t i = 0; i < reading::kRuleCount; ++i) {
    columns.push_back(
        {std::string("finding_") + reading::kRules[i].id, ColumnType::kText, false});
  }
  return columns;
}

}  // namespace

const std::vector<CsvColumn>& CsvColumns() {
  static const std::vector<CsvColumn> columns = MakeColumns();
  return columns;
}

std::string CsvHeader() {
  std::string line;
  for (const CsvColumn& column : CsvColumns()) {
    line += (line.empty() ? "" : ",") + column.name;
  }
  return line + "\n";
}

std::string CsvRow(const reading::CallReport& call) {
  const reading::HistogramViews views = reading::ViewHistograms(call);
  const reading::Assessment assessment = reading::AssessCall(call, views);
  const reading::NoDataReasons reasons = reading::FindNoData(call, views);
  std::string line =
      CsvText(call.file) + "," + std::to_string(call.offset) + "," +
      (call.origin == reading::Origin::kDump ? "dump" : "record") + "," +
      (call.time.empty() ? std::string(kCsvNull) : CsvText(call.time)) + "," +
      (call.missingRows.empty() && call.unreadableRows.empty() ? "1" : "0") + "," +
      CsvText(reading::SeverityName(assessment.verdict));
  line.reserve(2048);
  for (std::size_t i = 0; i < reading::kGrossFieldCount; ++i) {
    line += ',';
    line += CsvNumber(reading::KnownGross(call, reasons, i));
  }
  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    const reading::HistogramView& view = views[id];
    line += ',';
    line += CsvNumber(view.samples);
    for (const reading::Bucket& bucket : view.buckets) {
      line += ',';
      line += CsvNumber(bucket.percent);
    }
  }
  for (const reading::Finding& finding : assessment.findings) {
    line += ',';
    line += CsvText(reading::SeverityName(finding.severity));
  }
  return line + "\n";
}

}  // namespace moxtrace::tools
