// The end of the reporting time, as the intake sees it.
#include "report/IntakeGate.h"

#include "platform/Platform.h"

namespace moxtrace::report {

void RecordTimeOverDuration(CMoxReport& report) {
  if (report.m_ulTimeOverAudioDuration == 0) {
    report.m_ulTimeOverAudioDuration =
        platform::TickCount() - report.m_oNeedTempData.ulA_StartTime;
  }
}

}  // namespace moxtrace::report
