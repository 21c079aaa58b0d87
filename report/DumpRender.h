// Rendering one row of the report dump into text: a pure function of the row
// and the report, so that the dump's text can be checked without a log.
#ifndef MOXTRACE_REPORT_DUMPRENDER_H_
#define MOXTRACE_REPORT_DUMPRENDER_H_

#include <cstddef>

#include "MoxTrace.h"
#include "report/DumpTable.h"

namespace moxtrace::report {

// The room of one log message, terminator included; every row fits.
inline constexpr std::size_t kDumpMessageCapacity = 1024;

// Writes the row's message for `report` into `out` (`size` bytes, at least 1),
// cut to fit and zero-terminated. Returns the length of the whole message.
std::size_t RenderDumpRow(const DumpRow& row, const CMoxReport& report, char* out,
                          std::size_t size);

}  // namespace moxtrace::report

#endif  // MOXTRACE_REPORT_DUMPRENDER_H_
