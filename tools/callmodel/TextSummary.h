// A call's quality for a person at a terminal: the verdict and the findings
// behind it, the ready times, rates and packet counts, the seventeen
// histograms as shares with their counts, and the error words by bit name.
// Every line fits 100 columns; names from outside are shown with their
// control characters escaped.
#ifndef MOXTRACE_TOOLS_CALLMODEL_TEXTSUMMARY_H_
#define MOXTRACE_TOOLS_CALLMODEL_TEXTSUMMARY_H_

#include <cstdio>
#include <string>

#include "tools/callmodel/CallReport.h"
#include "tools/callmodel/CallValue.h"

namespace moxtrace::reading {

inline constexpr std::size_t kSummaryColumns = 100;

std::string TextSummary(const CallValue& call);
// The same for a report not read into its value yet.
std::string TextSummary(const CallReport& report);
void WriteTextSummary(const CallReport& report, std::FILE* out);

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_TEXTSUMMARY_H_
