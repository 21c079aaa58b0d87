// One call read once into the value that every output walks: the source's
// facts, every gross-report field as it may be shown (null where the source
// does not hold it or it holds no data), the reasons for no data, the
// seventeen histograms unpacked, and the findings with their verdict.
#ifndef MOXTRACE_TOOLS_CALLMODEL_CALLVALUE_H_
#define MOXTRACE_TOOLS_CALLMODEL_CALLVALUE_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tools/callmodel/CallReport.h"
#include "tools/callmodel/Findings.h"
#include "tools/callmodel/NoData.h"

namespace moxtrace::reading {

struct CallValue {
  CallReport source;
  // Each gross-report field as the outputs show it: nullopt where the source
  // does not hold it or where it holds no data (see noData).
  std::array<std::optional<uint32_t>, kGrossFieldCount> gross;
  NoDataReasons noData{};
  HistogramViews histograms;
  // The two error words as the source holds them (an error word holds no
  // "no data": 0 is no error).
  std::optional<uint32_t> audioErr;
  std::optional<uint32_t> videoErr;
  Assessment assessment;
  // The source's hash as 16 hex digits: the same in every run and for every
  // copy of the call.
  std::string callId;
  std::optional<uint64_t> durationMs;    // see CallTimes.h
  std::optional<uint32_t> longestGapMs;  // from a dump only

  bool complete() const {
    return source.missingRows.empty() && source.unreadableRows.empty();
  }
  bool fromDump() const { return source.origin == Origin::kDump; }
};

// Reads `source` into its value; the value owns the source from then on.
CallValue ReadCall(CallReport source);

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_CALLVALUE_H_
