// Which values of a call hold no data, and why: a histogram without
// samples, a time that was never reached, a mean or rate that was never
// computed, a code the client never reported. Such a field holds 0 (or
// whatever it held before) in the gross report, and a reader that showed
// that 0 would say "every sample was bad" or "ready after 0 ms".
#ifndef MOXTRACE_TOOLS_CALLMODEL_NODATA_H_
#define MOXTRACE_TOOLS_CALLMODEL_NODATA_H_

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "tools/callmodel/CallReport.h"

namespace moxtrace::reading {

// One entry a gross-report field: null where its value means what it says
// (or the source does not hold it), else the reason it holds no data.
using NoDataReasons = std::array<const char*, kGrossFieldCount>;
NoDataReasons FindNoData(const CallReport& report);
NoDataReasons FindNoData(const CallReport& report, const HistogramViews& views);

// The value of a gross-report field, or nullopt where the source does not
// hold it or it holds no data.
std::optional<uint32_t> KnownGross(const CallReport& report, const NoDataReasons& reasons,
                                   std::size_t field);

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_NODATA_H_
