// The facts of a call that the text summary and the page both show, worded
// once: each a label, its text (with "no data" and the reason where a value
// holds none) and the gross-report field behind it, for a tooltip.
#ifndef MOXTRACE_TOOLS_CALLMODEL_SUMMARYROWS_H_
#define MOXTRACE_TOOLS_CALLMODEL_SUMMARYROWS_H_

#include <string>
#include <vector>

#include "tools/callmodel/CallValue.h"

namespace moxtrace::reading {

struct SummaryRow {
  const char* label;
  std::string text;
  const char* fields;  // the field names behind it, comma-separated
};

std::vector<SummaryRow> SummaryRows(const CallValue& call);

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_SUMMARYROWS_H_
