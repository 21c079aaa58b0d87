// The smallest host: one module's log opened, written and closed, through
// nothing but MoxTrace.h. MoxTraceCfg.ini beside the executable switches the
// module on; the key comes from MOXTRACE_LOG_KEY (or MoxSetLogKey).
#include "MoxTrace.h"

int main() {
  if (OpenMoxLogFile(AUDIO_ENGINE_MODULE) != 0) {
    // Why, as a code (MOXTRACE_ERROR_* in the header); MOXTRACE_DEBUG=1 in
    // the environment prints the reason on standard error as well.
    char reason[128];
    return 100 + MoxTraceLastError(reason, sizeof reason);
  }
  MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO, "call %d: %s", 1, "started");
  for (int frame = 1; frame <= 3; ++frame) {
    MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_INFO, "frame %d sent", frame);
  }
  // Below the module's "tracelevel" (4 unless set): filtered, costs a compare.
  MoxLog(AUDIO_ENGINE_MODULE, TRACE_LEVEL_DEBUG, "not written");

  CMoxReport report;
  report.WriteGrossReport(REPORT_SOLO_AUDIO_SEND_DELAY, 120);
  _NewGrossReportStruct gross;
  const int handedOut = report.GetGrossReport(&gross);

  CloseMoxLogFile(AUDIO_ENGINE_MODULE);
  return handedOut == 1 ? 0 : 1;
}
