/* The public header as a C99 translation unit sees it: the free functions,
 * the constants and the records, with their compile-time layout checks. */
#include "MoxTrace.h"

int UseTheHeaderFromC(void);

int UseTheHeaderFromC(void) {
  _NewGrossReportStruct gross = {0};
  _ReportSoloType type = REPORT_SOLO_CPU_USAGE;
  unsigned long packets = REPORT_PKT_RTP_SEND;
  TRACE_LEVEL level = TRACE_LEVEL_INFO;
  gross.ucHardwareAbility = (uint8_t)type;
  MoxLog(VIDEO_CODER_MODULE, level, "%lu", packets);
  return OpenMoxLogFile(MOX_REPORT_MODULE) + (int)gross.ucHardwareAbility;
}
