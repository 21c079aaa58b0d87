// The CSV of `moxlog report --csv`: a header line, then one row a call, the
// columns as CsvColumns() lists them (the order of the shipped schemas).
// Unknown values and values that hold no data are \N.
#ifndef MOXTRACE_TOOLS_REPORT_REPORTCSV_H_
#define MOXTRACE_TOOLS_REPORT_REPORTCSV_H_

#include <cstdint>
#include <string>
#include <vector>

#include "tools/callmodel/CallValue.h"

namespace moxtrace::tools {

enum class ColumnType : uint8_t { kText, kUInt8, kUInt32, kUInt64 };

struct CsvColumn {
  std::string name;
  ColumnType type;
  bool nullable;
};

const std::vector<CsvColumn>& CsvColumns();
// How many of them the first table had; later columns only ever follow.
std::size_t FirstTableColumnCount();

std::string CsvHeader();
std::string CsvRow(const reading::CallValue& call);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_REPORTCSV_H_
