// The guard first, then the quoting, so that the apostrophe is inside the
// quotes and the cell reads back as the text with the apostrophe in front.
#include "tools/report/CsvCell.h"

#include "tools/callmodel/OutsideText.h"

namespace moxtrace::tools {

std::string CsvText(std::string_view text) {
  std::string cell = reading::Utf8Text(text);
  // A lone "-" (standard input) is no formula and stays as it is.
  if (cell.size() > 1 &&
      std::string_view("=+-@\t\r").find(cell[0]) != std::string::npos) {
    cell.insert(cell.begin(), '\'');
  }
  // A text that reads as \N would load as NULL: quoting keeps it a text.
  if (cell.find_first_of(",\"\r\n") == std::string::npos && cell != kCsvNull) {
    return cell;
  }
  std::string quoted = "\"";
  for (const char c : cell) {
    quoted += c;
    if (c == '"') {
      quoted += '"';
    }
  }
  return quoted + "\"";
}

std::string CsvNumber(const std::optional<uint64_t>& value) {
  return value ? std::to_string(*value) : std::string(kCsvNull);
}

}  // namespace moxtrace::tools
