// A call's quality for a person at a terminal: the ready times, rates and
// packet counts, the seventeen histograms as four shares each, the error
// words by bit name, and the verdict with its thresholds.
#ifndef MOXTRACE_REPORT_READING_TEXTSUMMARY_H_
#define MOXTRACE_REPORT_READING_TEXTSUMMARY_H_

#include <cstdio>

#include "report/reading/CallReport.h"

namespace moxtrace::reading {

// Values that the report's source did not hold print as "?". The heading
// names the source when the report has a file name.
void WriteTextSummary(const CallReport& report, std::FILE* out);

}  // namespace moxtrace::reading

#endif  // MOXTRACE_REPORT_READING_TEXTSUMMARY_H_
