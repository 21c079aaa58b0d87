// WriteGrossReport(_ReportSoloType, unsigned long): one sample into the
// report, by the effect its type selects.
#include <cstdint>
#include <cstdio>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "report/Histograms.h"
#include "report/IntakeGate.h"
#include "report/SoloEffects.h"

namespace {

using moxtrace::report::SoloEffect;
using moxtrace::report::SoloOp;

// Carries out a one-shot: runs only while its guard is 0, and sets it.
template <typename Guard>
bool FirstTime(Guard& guard) {
  if (guard != 0) {
    return false;
  }
  guard = 1;
  return true;
}

void Apply(CMoxReport& report, const SoloEffect& effect, uint32_t v) {
  _NewGrossReportStruct& gross = report.m_oGrossReportStruct;
  _NeedTempDataStruct& temp = report.m_oNeedTempData;
  switch (effect.op) {
    case SoloOp::kNone:
      break;
    case SoloOp::kCommonStart:
      if (FirstTime(temp.ulC_StartFlag)) {
        temp.ulC_StartTime = moxtrace::platform::TickCount();
      }
      break;
    case SoloOp::kAudioConnected:
      if (FirstTime(temp.ulA_StartFlag)) {
        const uint32_t t = moxtrace::platform::TickCount();
        temp.ulA_StartTime = t;
        gross.ulAudioConnectTime = t - temp.ulC_StartTime;
        temp.ulA_LastByteRateTimeRecv = t;
      }
      break;
    case SoloOp::kOpVideoOk:
      if (FirstTime(temp.ulV_StartFlag)) {
        const uint32_t t = moxtrace::platform::TickCount();
        temp.ulV_StartTime = t;
        gross.ulOpVideoOkTime = t - temp.ulC_StartTime;
      }
      break;
    case SoloOp::kMediaErrorCode:
      if (FirstTime(report.m_bMediaErrorSet)) {
        gross.ulMediaErrorCode = v;
      }
      break;
    case SoloOp::kVideoPacketsRecv:
      if (FirstTime(temp.ucV_OpPktOkFlag)) {
        gross.ulOpPktOkTime = moxtrace::platform::TickCount() - temp.ulC_StartTime;
      }
      temp.ulV_PacketsRecv += v;
      break;
    case SoloOp::kGrossLowByte:
      gross.*effect.grossByte = static_cast<uint8_t>(v);
      break;
    case SoloOp::kGrossLowByteOfWord:
      gross.*effect.grossWord = (gross.*effect.grossWord & ~uint32_t{0xFF}) | (v & 0xFF);
      break;
    case SoloOp::kGrossStore:
      gross.*effect.grossWord = v;
      break;
    case SoloOp::kHistogram:
      CountSample(moxtrace::report::kHistograms[effect.histogram], temp, v);
      break;
    case SoloOp::kCountAndSum:
      temp.*effect.temp += 1;
      temp.*effect.sum += v;
      break;
    case SoloOp::kAdd:
      temp.*effect.temp += v;
      break;
    case SoloOp::kStore:
      temp.*effect.temp = v;
      break;
    case SoloOp::kAudioErrorBits:
      report.m_ulAudioErrFlags |= v;
      break;
    case SoloOp::kVideoErrorBits:
      report.m_ulVideoErrFlags |= v;
      break;
    case SoloOp::kResend:
      if (v != 0) {
        temp.ulV_ReSendYes += 1;
      } else {
        temp.ulV_ReSendNo += 1;
      }
      break;
    case SoloOp::kOpCapDisabled:
      temp.ucV_OpCapIsDisable = 1;
      break;
  }
  if (effect.audioSnapshot != nullptr) {
    report.m_oAudioQuality.*effect.audioSnapshot = v;
  }
  if (effect.videoSnapshot != nullptr) {
    report.m_oVideoQuality.*effect.videoSnapshot = v;
  }
}

}  // namespace

int CMoxReport::WriteGrossReport(_ReportSoloType type, unsigned long value) {
  m_bReportWritten = 1;
  // The type is checked before the reporting switch: a bad type is reported
  // even while reporting is off.
  const auto index = static_cast<int32_t>(type);
  if (index < 0 || index >= moxtrace::report::kSoloTypeCount) {
    (void)std::fputs("Please send a ReportSoloType to WriteGrossReport!\n", stdout);
    return 0;
  }
  if (moxtrace::report::IntakeClosed(*this)) {
    return 1;
  }
  Apply(*this, moxtrace::report::kSoloEffects[index], static_cast<uint32_t>(value));
  return 1;
}
