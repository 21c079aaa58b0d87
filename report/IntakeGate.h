// The test that both intake overloads make before they take a sample.
#ifndef MOXTRACE_REPORT_INTAKEGATE_H_
#define MOXTRACE_REPORT_INTAKEGATE_H_

#include "MoxTrace.h"

namespace moxtrace::report {

// Records in m_ulTimeOverAudioDuration, unless one is recorded already, the
// audio duration from ulA_StartTime until now.
void RecordTimeOverDuration(CMoxReport& report);

// True when the report turns samples away: reporting is not switched on
// (m_bUseReport other than exactly 1) or its time is over. The first call
// that finds the time over records the audio duration up to that moment,
// for the byte rates of the final computation. Inline: every sample passes
// here.
inline bool IntakeClosed(CMoxReport& report) {
  if (report.m_bReportTimeOver != 0) {
    RecordTimeOverDuration(report);
    return true;
  }
  return report.m_bUseReport != 1;
}

}  // namespace moxtrace::report

#endif  // MOXTRACE_REPORT_INTAKEGATE_H_
