// The dump reader on any trace lines: the input, cut at each line feed,
// goes in line by line. Whatever it holds, the reader must not fail, and
// every call it gives must account for each of the 204 rows once at most:
// read, missing or unreadable. Each call is then read into its value and
// judged, as every output of the report does: exact shares add to 100, a
// verdict rule makes the verdict, and the summary keeps to its columns.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "tools/callmodel/CallValue.h"
#include "tools/callmodel/DumpParser.h"
#include "tools/callmodel/TextSummary.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

void CheckRows(const std::vector<int>& rows) {
  for (std::size_t i = 0; i < rows.size(); ++i) {
    Check(rows[i] >= 1 && rows[i] <= 204);
    Check(i == 0 || rows[i - 1] < rows[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  moxtrace::reading::DumpParser parser("fuzz");
  std::string_view input(reinterpret_cast<const char*>(data), size);
  uint64_t offset = 0;
  while (!input.empty()) {
    const std::size_t end = input.find('\n');
    const std::size_t length = end == std::string_view::npos ? input.size() : end + 1;
    parser.Add(offset, input.substr(0, length));
    offset += length;
    input.remove_prefix(length);
  }
  parser.Finish();
  namespace reading = moxtrace::reading;
  for (reading::CallReport& call : parser.Take()) {
    CheckRows(call.missingRows);
    CheckRows(call.unreadableRows);
    Check(call.missingRows.size() + call.unreadableRows.size() <= 204);
    const reading::CallValue value = reading::ReadCall(std::move(call));
    for (const reading::HistogramView& view : value.histograms) {
      if (view.exactShares) {
        uint32_t sum = 0;
        for (const reading::Bucket& bucket : view.buckets) {
          sum += bucket.share.value_or(0);
        }
        Check(sum == 100);
      }
    }
    Check(value.callId.size() == 16);
    bool made = false;
    for (const reading::Finding& finding : value.assessment.findings) {
      made = made || (finding.rule->role == reading::Role::kVerdict &&
                      finding.severity == value.assessment.verdict);
    }
    Check(made || value.assessment.verdict == reading::Severity::kNotJudged);
    const std::string text = reading::TextSummary(value);
    for (std::size_t from = 0; from < text.size();) {
      const std::size_t end = text.find('\n', from);
      Check(end != std::string::npos);
      // Lines are cut at 100 bytes, or fewer to end on a whole character.
      Check(end - from <= reading::kSummaryColumns);
      from = end + 1;
    }
  }
  return 0;
}
