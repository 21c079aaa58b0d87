// The test that both intake overloads make before they take a sample.
#ifndef MOXTRACE_REPORT_INTAKEGATE_H_
#define MOXTRACE_REPORT_INTAKEGATE_H_

#include "MoxTrace.h"

namespace moxtrace::report {

// True when the report turns samples away: reporting is not switched on
// (m_bUseReport other than exactly 1) or its time is over. Inline: every
// sample passes here. Both flags are read and joined without a second
// branch: one test on the intake's hot path.
inline bool IntakeClosed(const CMoxReport& report) {
  return (report.m_bUseReport != 1) | (report.m_bReportTimeOver != 0);
}

}  // namespace moxtrace::report

#endif  // MOXTRACE_REPORT_INTAKEGATE_H_
