// Cells of `moxlog report --csv`. Numbers stay plain numbers and an unknown
// value is \N, which ClickHouse and the SQLite recipe read as NULL (an empty
// cell would load as 0 or ''). Text cells are valid UTF-8, quoted as
// RFC 4180 says where they hold a comma, a quote or a line end, and guarded
// against spreadsheets: a text that a spreadsheet would run as a formula
// (it starts with "=", "+", "-", "@", a tab or a carriage return, and is
// more than that one character) gets a
// leading apostrophe, which spreadsheets show as text and do not run.
#ifndef MOXTRACE_TOOLS_REPORT_CSVCELL_H_
#define MOXTRACE_TOOLS_REPORT_CSVCELL_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace moxtrace::tools {

inline constexpr char kCsvNull[] = "\\N";

std::string CsvText(std::string_view text);
std::string CsvNumber(const std::optional<uint64_t>& value);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_CSVCELL_H_
