// The intake's reporting switch and the end of the reporting time.
#include "report/IntakeGate.h"

#include "platform/Platform.h"

namespace moxtrace::report {

bool IntakeClosed(CMoxReport& report) {
  if (report.m_bReportTimeOver != 0) {
    if (report.m_ulTimeOverAudioDuration == 0) {
      report.m_ulTimeOverAudioDuration =
          platform::TickCount() - report.m_oNeedTempData.ulA_StartTime;
    }
    return true;
  }
  return report.m_bUseReport != 1;
}

}  // namespace moxtrace::report
