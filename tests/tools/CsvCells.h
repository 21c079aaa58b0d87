// The cells of one CSV record as RFC 4180 reads it, for the tests that read
// moxlog report's CSV back: quotes undone, "" inside quotes one quote, a
// comma inside quotes part of its cell.
#ifndef MOXTRACE_TESTS_TOOLS_CSVCELLS_H_
#define MOXTRACE_TESTS_TOOLS_CSVCELLS_H_

#include <cstddef>
#include <string>
#include <vector>

namespace moxtrace::testing {

inline std::vector<std::string> CsvCells(const std::string& record) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const char c = record[i];
    if (quoted && c == '"' && i + 1 < record.size() && record[i + 1] == '"') {
      cells.back() += '"';
      ++i;
    } else if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

}  // namespace moxtrace::testing

#endif  // MOXTRACE_TESTS_TOOLS_CSVCELLS_H_
