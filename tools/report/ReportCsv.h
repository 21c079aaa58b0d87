// Calls as CSV for spreadsheets and databases: one header line, then one row
// per call. Columns, in this order: file, offset, source ("dump" or
// "record"), time, complete (1 or 0), verdict; every gross-report field under
// its own name, in the order of the record; then for each of the seventeen
// histograms, in the same order, <word>_samples and <word>_pct1 to
// <word>_pct4. An empty cell is a value that the source did not hold.
#ifndef MOXTRACE_TOOLS_REPORT_REPORTCSV_H_
#define MOXTRACE_TOOLS_REPORT_REPORTCSV_H_

#include <string>

#include "report/reading/CallReport.h"

namespace moxtrace::tools {

// Each ends in a line feed.
std::string CsvHeader();
std::string CsvRow(const reading::CallReport& call);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_REPORTCSV_H_
