// The dump reader on any trace lines: the input, cut at each line feed,
// goes in line by line. Whatever it holds, the reader must not fail, and
// every call it gives must account for each of the 204 rows once at most:
// read, missing or unreadable.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "tools/callmodel/DumpParser.h"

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
  for (const moxtrace::reading::CallReport& call : parser.Take()) {
    CheckRows(call.missingRows);
    CheckRows(call.unreadableRows);
    Check(call.missingRows.size() + call.unreadableRows.size() <= 204);
  }
  return 0;
}
