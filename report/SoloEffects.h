// What a sample of each _ReportSoloType does to a report: one row per type,
// looked up by the type's value.
#ifndef MOXTRACE_REPORT_SOLOEFFECTS_H_
#define MOXTRACE_REPORT_SOLOEFFECTS_H_

#include <cstddef>
#include <cstdint>

#include "MoxTrace.h"
#include "report/Histograms.h"

namespace moxtrace::report {

// The number of sample types; valid types are 0 to kSoloTypeCount - 1.
inline constexpr int32_t kSoloTypeCount = 53;

enum class SoloOp : uint8_t {
  kNone,                // only the snapshot store, if any
  kCommonStart,         // one-shot: ulC_StartTime = t
  kAudioConnected,      // one-shot: audio start and connect time
  kOpVideoOk,           // one-shot: video start and far-end video ready time
  kMediaErrorCode,      // one-shot: the first media error code
  kVideoPacketsRecv,    // one-shot time of the first packets; adds v every time
  kGrossLowByte,        // grossByte = low 8 bits of v
  kGrossLowByteOfWord,  // lowest byte of grossWord = low 8 bits of v
  kGrossStore,          // grossWord = v
  kHistogram,           // counts v into `histogram`
  kCountAndSum,         // temp += 1 (the count); sum += v
  kAdd,                 // temp += v
  kStore,               // temp = v
  kAudioErrorBits,      // m_ulAudioErrFlags |= v
  kVideoErrorBits,      // m_ulVideoErrFlags |= v
  kResend,              // counts a zero or a non-zero resend sample
  kOpCapDisabled,       // ucV_OpCapIsDisable = 1
};

struct SoloEffect {
  SoloOp op = SoloOp::kNone;
  HistogramId histogram = kHistogramCount;  // for kHistogram
  uint8_t GrossRecord::*grossByte = nullptr;
  uint32_t GrossRecord::*grossWord = nullptr;
  uint32_t TempRecord::*temp = nullptr;
  uint32_t TempRecord::*sum = nullptr;
  // The snapshot field that takes v unchanged after the effect, or null.
  uint32_t _tag_MOXAudioQuality_::*audioSnapshot = nullptr;
  uint32_t _tag_MOXVideoQuality_::*videoSnapshot = nullptr;
};

// Indexed by the sample type.
extern const SoloEffect kSoloEffects[kSoloTypeCount];

}  // namespace moxtrace::report

#endif  // MOXTRACE_REPORT_SOLOEFFECTS_H_
