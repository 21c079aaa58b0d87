// The final computation of a report: averages, rates and packed histograms
// of the gross report from the working record. Every division truncates, every product is
// formed in 64 bits before it is divided, and nothing divides by a zero count: such a
// field keeps its value.
#include <cstdint>
#include <cstring>

#include "MoxTrace.h"
#include "report/Histograms.h"

namespace {

using moxtrace::report::Histogram;
using moxtrace::report::kHistograms;
using moxtrace::report::Side;

void PackSide(Side side, const _NeedTempDataStruct& temp, _NewGrossReportStruct& gross) {
  for (const Histogram& histogram : kHistograms) {
    if (histogram.side == side) {
      moxtrace::report::PackHistogram(histogram, temp, gross);
    }
  }
}

// Mean of `total` over `samples` (non-zero), limited to 255.
uint8_t ClampedMean(uint32_t total, uint32_t samples) {
  const uint32_t mean = total / samples;
  return mean <= 0xFF ? static_cast<uint8_t>(mean) : uint8_t{0xFF};
}

}  // namespace

void CMoxReport::CalculateFinalReportAudio(unsigned long durationMs) {
  const _NeedTempDataStruct& temp = m_oNeedTempData;
  _NewGrossReportStruct& gross = m_oGrossReportStruct;

  // The rates are taken over the duration given, in full where unsigned long
  // has 64 bits, also once the reporting time is over: the class keeps no
  // record of when the time ran out (see the header).
  const uint64_t divisor = durationMs;
  if (divisor != 0) {
    gross.ulAudioByteRateAvgRecv =
        static_cast<uint32_t>(uint64_t{temp.ulA_ByteRecv} * 1000 / divisor);
    gross.ulAudioByteRateAvgSend =
        static_cast<uint32_t>(uint64_t{temp.ulA_ByteSend} * 1000 / divisor);
  }
  if (temp.ulA_AudioBRTotalSamples != 0) {
    gross.ucAudioBRAvg =
        static_cast<uint8_t>(temp.ulA_AudioBRTotal / temp.ulA_AudioBRTotalSamples / 1000);
  }
  if (temp.ulA_AudioFECCountSamples != 0) {
    gross.ucFECStatus = static_cast<uint8_t>(uint64_t{temp.ulA_AudioFECOnCount} * 100 /
                                             temp.ulA_AudioFECCountSamples);
  }
  PackSide(Side::kAudio, temp, gross);
  gross.ulAudioPacketsRecv = temp.ulA_PacketsRecv;
  gross.ulAudioPacketsSend = temp.ulA_PacketsSend;
}

void CMoxReport::CalculateFinalReportVideo() {
  const _NeedTempDataStruct& temp = m_oNeedTempData;
  _NewGrossReportStruct& gross = m_oGrossReportStruct;

  // Packs the fourteen video words with their sample-count copies and the two
  // loss means.
  PackSide(Side::kVideo, temp, gross);
  // The sum is taken in 64 bits: two counts whose 32-bit sum wraps must not
  // give a divisor of 0 or a share above 100.
  const uint64_t resendSamples = uint64_t{temp.ulV_ReSendYes} + temp.ulV_ReSendNo;
  if (resendSamples != 0) {
    gross.ucResendUsage =
        static_cast<uint8_t>(uint64_t{temp.ulV_ReSendYes} * 100 / resendSamples);
  }
  if (temp.ulV_ToFarCapabilityBWSamples != 0) {
    gross.ucToFarCapabilityBW =
        ClampedMean(temp.ulV_ToFarCapabilityBW, temp.ulV_ToFarCapabilityBWSamples);
  }
  if (temp.ulV_FromFarCapabilityBWSamples != 0) {
    gross.ucFromFarCapabilityBW =
        ClampedMean(temp.ulV_FromFarCapabilityBW, temp.ulV_FromFarCapabilityBWSamples);
  }
  gross.ulVideoPacketsRecv = temp.ulV_PacketsRecv;
  gross.ulVideoPacketsSend = temp.ulV_PacketsSend;
}
