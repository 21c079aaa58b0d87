// A call as one JSON object: its source, every gross-report field by name,
// the seventeen histograms with their buckets, the error bits by name, the
// working-record fields of a dump, and the verdict with its rule. What the
// source did not hold is null.
#ifndef MOXTRACE_TOOLS_REPORT_REPORTJSON_H_
#define MOXTRACE_TOOLS_REPORT_REPORTJSON_H_

#include <string>

#include "tools/callmodel/CallValue.h"

namespace moxtrace::tools {

// One line of compact JSON, without the line feed.
std::string CallJson(const reading::CallValue& call);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_REPORTJSON_H_
