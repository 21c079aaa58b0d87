// Calls as one self-contained HTML page that opens offline, fast at
// thousands of calls: an overview first (counts per verdict, and a table of
// the calls that sorts and filters), and each call's details (verdict,
// findings, summary and its seventeen histograms as bar charts) rendered
// from the call's own embedded JSON when it is opened. Nothing is fetched;
// the inline script is the page's only code.
#ifndef MOXTRACE_TOOLS_REPORT_REPORTHTML_H_
#define MOXTRACE_TOOLS_REPORT_REPORTHTML_H_

#include <cstdio>
#include <string>
#include <vector>

#include "tools/callmodel/CallReport.h"

namespace moxtrace::tools {

// Writes the page to `out`; false if a write failed.
bool WriteHtmlPage(const std::vector<reading::CallReport>& calls, std::FILE* out);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_REPORTHTML_H_
