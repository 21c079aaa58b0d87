// The columns, listed once; the header, the rows and the schemas follow it.
#include "tools/report/ReportCsv.h"

#include "tools/report/CsvCell.h"
#include "tools/report/ReportSink.h"

namespace moxtrace::tools {
namespace {

// Keeps a CSV table in two halves that must agree: a list of columns with name, type and
// nullability, from which the header is joined, and a row writer that walks a call's values in the
// same order by hand. The row writer never looks at the list, so a column added or moved here
// needs the same change in CsvRow, or the values after it land under the wrong names. The sink
// writes the header once, formats each call on the thread that read it, and writes the finished
// rows in the order they are handed over.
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
  // An empty report is enough here, since only the histogram's name is taken from the view.
  const reading::CallReport none;
  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    const std::string name =
        reading::ViewHistogram(none, static_cast<report::HistogramId>(id)).name;
    columns.push_back({name + "_samples", ColumnType::kUInt32, true});
    for (int i = 1; i <= 4; ++i) {
      columns.push_back({name + "_pct" + std::to_string(i), ColumnType::kUInt8, true});
    }
  }
  const auto findings = [&columns](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      columns.push_back(
          {std::string("finding_") + reading::kRules[i].id, ColumnType::kText, false});
    }
  };
  findings(0, reading::kFirstTableRuleCount);
  // Columns added since the first table, only ever appended: loaders read
  // by position.
  columns.push_back({"rules_version", ColumnType::kUInt32, false});
  columns.push_back({"call_id", ColumnType::kText, false});
  columns.push_back({"duration_ms", ColumnType::kUInt64, true});
  columns.push_back({"longest_gap_ms", ColumnType::kUInt32, true});
  columns.push_back({"because", ColumnType::kText, false});
  // Unlike the _pct columns, which sit beside their sample count, these run through the counts of
  // every histogram first and then through the shares, as the two separate loops in CsvRow do.
  for (const char* kind : {"_count", "_share"}) {
    for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
      const std::string name =
          reading::ViewHistogram(none, static_cast<report::HistogramId>(id)).name;
      for (int i = 1; i <= 4; ++i) {
        // kind[1] is the letter after the underscore: 'c' for "_count" gives 32 bits, 's' for
        // "_share" gives 8.
        columns.push_back({name + kind + std::to_string(i),
                           kind[1] == 'c' ? ColumnType::kUInt32 : ColumnType::kUInt8,
                           true});
      }
    }
  }
  // Last, so that a rule appended to kRules adds its column at the end of the row; one inserted
  // earlier would shift the columns behind it.
  findings(reading::kFirstTableRuleCount, reading::kRuleCount);
  return columns;
}

}  // namespace

// Built on the first call and kept for the rest of the run, so the reference stays valid.
const std::vector<CsvColumn>& CsvColumns() {
  static const std::vector<CsvColumn> columns = MakeColumns();
  return columns;
}

// Also the zero-based index of "rules_version", the first column added later. The five per
// histogram are its sample count and four percentages, so histogram 2 starts at 6 +
// kGrossFieldCount + 10.
std::size_t FirstTableColumnCount() {
  // file to verdict, the gross report, five columns a histogram, a finding
  // a rule of the first table.
  return 6 + reading::kGrossFieldCount + std::size_t{5} * report::kHistogramCount +
         reading::kFirstTableRuleCount;
}

std::string CsvHeader() {
  std::string line;
  for (const CsvColumn& column : CsvColumns()) {
    // The line is empty only before the first name, so no comma leads. Names go in unquoted and
    // must hold no comma or quote.
    line += (line.empty() ? "" : ",") + column.name;
  }
  return line + "\n";
}

std::string CsvRow(const reading::CallValue& value) {
  const reading::CallReport& call = value.source;
  const reading::Assessment& assessment = value.assessment;
  // A call without a time gets the null marker rather than an empty text, in line with its
  // nullable column.
  std::string line = CsvText(call.file) + "," + std::to_string(call.offset) + "," +
                     (value.fromDump() ? "dump" : "record") + "," +
                     (call.time.empty() ? std::string(kCsvNull) : CsvText(call.time)) +
                     "," + (value.complete() ? "1" : "0") + "," +
                     CsvText(reading::SeverityName(assessment.verdict));
  line.reserve(2048);
  for (std::size_t i = 0; i < reading::kGrossFieldCount; ++i) {
    line += ',';
    line += CsvNumber(value.gross[i]);
  }
  for (const reading::HistogramView& view : value.histograms) {
    line += ',';
    line += CsvNumber(view.samples);
    for (const reading::Bucket& bucket : view.buckets) {
      line += ',';
      line += CsvNumber(bucket.percent);
    }
  }
  // Findings are taken by rule index, so the assessment must hold one per rule, in the order of
  // kRules.
  const auto findings = [&line, &assessment](std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      line += ',';
      line += CsvText(reading::SeverityName(assessment.findings[i].severity));
    }
  };
  findings(0, reading::kFirstTableRuleCount);
  line += ',' + std::to_string(reading::kRulesVersion) + ',' + value.callId + ',';
  line += CsvNumber(value.durationMs) + ',' + CsvNumber(value.longestGapMs) + ',';
  line += CsvText(assessment.because);
  for (const reading::HistogramView& view : value.histograms) {
    for (const reading::Bucket& bucket : view.buckets) {
      line += ',';
      line += CsvNumber(bucket.count);
    }
  }
  // Exact shares only: a record's cut-down bytes stay in the _pct columns.
  for (const reading::HistogramView& view : value.histograms) {
    for (const reading::Bucket& bucket : view.buckets) {
      line += ',';
      line += CsvNumber(view.exactShares ? bucket.share : std::nullopt);
    }
  }
  findings(reading::kFirstTableRuleCount, reading::kRuleCount);
  return line + "\n";
}

namespace {

class CsvOut final : public ReportSink {
 public:
  void Begin(std::FILE* out) override {
    const std::string header = CsvHeader();
    (void)std::fwrite(header.data(), 1, header.size(), out);
  }
  // Runs on several threads at once when there are several inputs, so it must not touch shared
  // state.
  std::string Format(const reading::CallValue& call) const override {
    return CsvRow(call);
  }
  void Take(const reading::CallValue&, std::string text, std::FILE* out) override {
    (void)std::fwrite(text.data(), 1, text.size(), out);
  }
};

}  // namespace

std::unique_ptr<ReportSink> CsvSink() { return std::make_unique<CsvOut>(); }

}  // namespace moxtrace::tools
