// The test that both intake overloads make before they take a sample.
#ifndef MOXTRACE_REPORT_INTAKEGATE_H_
#define MOXTRACE_REPORT_INTAKEGATE_H_

#include "MoxTrace.h"

namespace moxtrace::report {

// True when the report turns samples away: reporting is not switched on
// (m_bUseReport other than exactly 1) or its time is over. The first call
// that finds the time over records the audio duration up to that moment in
// m_ulTimeOverAudioDuration, for the byte rates of the final computation.
bool IntakeClosed(CMoxReport& report);

}  // namespace moxtrace::report

#endif  // MOXTRACE_REPORT_INTAKEGATE_H_
