// The CSV columns, quoted as RFC 4180 says where a text needs it.
#include "tools/report/ReportCsv.h"

namespace moxtrace::tools {
namespace {

std::string Quoted(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) {
    return text;
  }
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + "\"";
}

std::string Cell(const std::optional<uint32_t>& value) {
  return value ? std::to_string(*value) : std::string();
}

template <typename Each>
void ForEachHistogram(Each each) {
  for (std::size_t id = 0; id < report::kHistogramCount; ++id) {
    each(static_cast<report::HistogramId>(id));
  }
}

}  // namespace

std::string CsvHeader() {
  std::string line = "file,offset,source,time,complete,verdict";
  for (const reading::FieldInfo& field : reading::kGrossFields) {
    line += ",";
    line += field.name;
  }
  const reading::CallReport none;
  ForEachHistogram([&](report::HistogramId id) {
    const std::string name = reading::ViewHistogram(none, id).name;
    line += "," + name + "_samples";
    for (int i = 1; i <= 4; ++i) {
      line += "," + name + "_pct" + std::to_string(i);
    }
  });
  return line + "\n";
}

std::string CsvRow(const reading::CallReport& call) {
  const reading::Verdict verdict = reading::JudgeCall(call);
  std::string line =
      Quoted(call.file) + "," + std::to_string(call.offset) + "," +
      (call.origin == reading::Origin::kDump ? "dump" : "record") + "," + call.time +
      "," + (call.missingRows.empty() && call.unreadableRows.empty() ? "1" : "0") + "," +
      (verdict.rating ? verdict.text : "");
  for (std::size_t i = 0; i < reading::kGrossFieldCount; ++i) {
    line += "," + Cell(call.Gross(i));
  }
  ForEachHistogram([&](report::HistogramId id) {
    const reading::HistogramView view = reading::ViewHistogram(call, id);
    line += "," + Cell(view.samples);
    for (const reading::Bucket& bucket : view.buckets) {
      line += "," + Cell(bucket.percent);
    }
  });
  return line + "\n";
}

}  // namespace moxtrace::tools
