// The one-shot sample effects.
#include "report/OneShots.h"

#include "platform/Platform.h"

namespace moxtrace::report {
namespace {

// Runs only while its guard is 0, and sets it.
template <typename Guard>
bool FirstTime(Guard& guard) {
  // Any non-zero guard counts as already set, so an effect stays blocked until something writes 0
  // back to its guard.
  if (guard != 0) {
    return false;
  }
  guard = 1;
  return true;
}

}  // namespace

void ApplyOneShot(CMoxReport& report, SoloOp op, uint32_t v) {
  _NewGrossReportStruct& gross = report.m_oGrossReportStruct;
  _NeedTempDataStruct& temp = report.m_oNeedTempData;
  switch (op) {
    case SoloOp::kCommonStart:
      if (FirstTime(temp.ulC_StartFlag)) {
        temp.ulC_StartTime = platform::TickCount();
      }
      break;
    case SoloOp::kAudioConnected:
      if (FirstTime(temp.ulA_StartFlag)) {
        // One tick reading serves all three fields, so the start, the connect time and the
        // byte-rate start agree exactly.
        const uint32_t t = platform::TickCount();
        temp.ulA_StartTime = t;
        // Unsigned subtraction stays right when the tick counter wraps: a start of 0xFFFFFFF0 and
        // t of 0x10 give 32.
        gross.ulAudioConnectTime = t - temp.ulC_StartTime;
        temp.ulA_LastByteRateTimeRecv = t;
      }
      break;
    case SoloOp::kOpVideoOk:
      if (FirstTime(temp.ulV_StartFlag)) {
        const uint32_t t = platform::TickCount();
        temp.ulV_StartTime = t;
        gross.ulOpVideoOkTime = t - temp.ulC_StartTime;
      }
      break;
    case SoloOp::kMediaErrorCode:
      // This guard lies outside the working record, so InitNeedTempData leaves it set.
      if (FirstTime(report.m_bMediaErrorSet)) {
        gross.ulMediaErrorCode = v;
      }
      break;
    case SoloOp::kVideoPacketsRecv:
      if (FirstTime(temp.ucV_OpPktOkFlag)) {
        gross.ulOpPktOkTime = platform::TickCount() - temp.ulC_StartTime;
      }
      // Outside the guard: later samples still add v, though the time is kept from the first.
      temp.ulV_PacketsRecv += v;
      break;
    default:
      break;
  }
}

}  // namespace moxtrace::report
