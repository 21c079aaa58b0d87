// A short account of a call's quality, for a person, from the 212-byte
// gross report that CMoxReport hands out.
#ifndef MOXTRACE_EXAMPLES_CALLSUMMARY_H_
#define MOXTRACE_EXAMPLES_CALLSUMMARY_H_

#include <cstdio>

#include "MoxTrace.h"

namespace moxtrace::examples {

void PrintCallSummary(const _NewGrossReportStruct& report, std::FILE* out);

}  // namespace moxtrace::examples

#endif  // MOXTRACE_EXAMPLES_CALLSUMMARY_H_
