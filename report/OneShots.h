// The one-shot sample effects: each acts on the first accepted sample of its
// type, until its guard is cleared, and most of them stamp a time.
#ifndef MOXTRACE_REPORT_ONESHOTS_H_
#define MOXTRACE_REPORT_ONESHOTS_H_

#include <cstdint>

#include "MoxTrace.h"
#include "report/SoloEffects.h"

namespace moxtrace::report {

// Carries out the one-shot `op` (kCommonStart, kAudioConnected, kOpVideoOk,
// kMediaErrorCode or kVideoPacketsRecv) for the value v. Kept in a file of
// its own, out of line: these effects read the tick counter, and the intake's
// common effects then need no stack frame.
void ApplyOneShot(CMoxReport& report, SoloOp op, uint32_t v);

}  // namespace moxtrace::report

#endif  // MOXTRACE_REPORT_ONESHOTS_H_
