// What each of the dump's 204 rows shows, worked out once from the dump's
// own row table: the field it prints (by the name in its label), and the
// label text that identifies the row in a log.
#ifndef MOXTRACE_TOOLS_CALLMODEL_DUMPLAYOUT_H_
#define MOXTRACE_TOOLS_CALLMODEL_DUMPLAYOUT_H_

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "report/DumpTable.h"

namespace moxtrace::reading {

enum class RowTarget : uint8_t { kNone, kFlag, kGross, kTemp };

struct RowLayout {
  RowTarget target = RowTarget::kNone;
  std::size_t field = 0;  // index into the flag, gross or temp table
  // The row's text up to its value; the whole text of a row without one.
  std::string_view label;
  // For messages: the field's name, or the heading's text.
  std::string name;
};

// Row i (0 to 203) is dump row i + 1.
const RowLayout& DumpRowLayout(std::size_t row);

// The names of an error word's bits, as the dump labels them: the names in
// brackets of the row that prints the word, highest bit first.
std::vector<std::string_view> ErrorBitNames(std::size_t grossField);

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_DUMPLAYOUT_H_
