// WriteGrossReport(_ReportSoloType, unsigned long): one sample into the
// report, by the effect its type selects.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <utility>

#include "MoxTrace.h"
#include "report/Histograms.h"
#include "report/IntakeGate.h"
#include "report/OneShots.h"
#include "report/SoloEffects.h"

namespace {

using moxtrace::report::kSoloEffects;
using moxtrace::report::SoloEffect;
using moxtrace::report::SoloOp;

// The effect of a sample of type `Type`, compiled for that type's row of
// the table: the row's fields and bounds become constants, and the common
// effects come down to a few word operations with no stack frame. The
// one-shots, which read the tick counter, are handed on.
template <std::size_t Type>
int ApplySample(CMoxReport& report, uint32_t v) {
  constexpr const SoloEffect& effect = kSoloEffects[Type];
  _NewGrossReportStruct& gross = report.m_oGrossReportStruct;
  _NeedTempDataStruct& temp = report.m_oNeedTempData;
  if constexpr (moxtrace::report::IsOneShot(effect.op)) {
    // No one-shot has a snapshot field (checked beside the table).
    moxtrace::report::ApplyOneShot(report, effect.op, v);
    return 1;
  } else if constexpr (effect.op == SoloOp::kGrossLowByte) {
    gross.*effect.grossByte = static_cast<uint8_t>(v);
  } else if constexpr (effect.op == SoloOp::kGrossLowByteOfWord) {
    gross.*effect.grossWord = (gross.*effect.grossWord & ~uint32_t{0xFF}) | (v & 0xFF);
  } else if constexpr (effect.op == SoloOp::kGrossStore) {
    gross.*effect.grossWord = v;
  } else if constexpr (effect.op == SoloOp::kHistogram) {
    CountSample(moxtrace::report::kHistograms[effect.histogram], temp, v);
  } else if constexpr (effect.op == SoloOp::kCountAndSum) {
    temp.*effect.temp += 1;
    temp.*effect.sum += v;
  } else if constexpr (effect.op == SoloOp::kAdd) {
    temp.*effect.temp += v;
  } else if constexpr (effect.op == SoloOp::kStore) {
    temp.*effect.temp = v;
  } else if constexpr (effect.op == SoloOp::kAudioErrorBits) {
    report.m_ulAudioErrFlags |= v;
  } else if constexpr (effect.op == SoloOp::kVideoErrorBits) {
    report.m_ulVideoErrFlags |= v;
  } else if constexpr (effect.op == SoloOp::kResend) {
    if (v != 0) {
      temp.ulV_ReSendYes += 1;
    } else {
      temp.ulV_ReSendNo += 1;
    }
  } else if constexpr (effect.op == SoloOp::kOpCapDisabled) {
    temp.ucV_OpCapIsDisable = 1;
  } else {
    static_assert(effect.op == SoloOp::kNone, "every effect is handled");
  }
  if constexpr (effect.audioSnapshot != nullptr) {
    report.m_oAudioQuality.*effect.audioSnapshot = v;
  }
  if constexpr (effect.videoSnapshot != nullptr) {
    report.m_oVideoQuality.*effect.videoSnapshot = v;
  }
  return 1;
}

using Applier = int (*)(CMoxReport&, uint32_t);

template <std::size_t... Types>
constexpr std::array<Applier, sizeof...(Types)> MakeAppliers(
    std::index_sequence<Types...> /*types*/) {
  return {&ApplySample<Types>...};
}

// The type selects its effect with one table lookup.
constexpr std::array<Applier, moxtrace::report::kSoloTypeCount> kAppliers =
    MakeAppliers(std::make_index_sequence<moxtrace::report::kSoloTypeCount>{});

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
  return kAppliers[static_cast<std::size_t>(index)](*this, static_cast<uint32_t>(value));
}
