// Calls as one self-contained HTML page: no script, and no font, style or
// image from anywhere else, so it opens offline and prints. For several
// calls an overview table comes first, linking to each call; each call has
// its summary, its verdict with the rule that gives it, and its seventeen
// histograms as inline SVG bar charts whose ranges and percentages are text.
#ifndef MOXTRACE_TOOLS_REPORT_REPORTHTML_H_
#define MOXTRACE_TOOLS_REPORT_REPORTHTML_H_

#include <string>
#include <vector>

#include "report/reading/CallReport.h"

namespace moxtrace::tools {

std::string HtmlPage(const std::vector<reading::CallReport>& calls);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_REPORTHTML_H_
