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

// The effects that act once until their guard is cleared (OneShots.h).
constexpr bool IsOneShot(SoloOp op) {
  return op == SoloOp::kCommonStart || op == SoloOp::kAudioConnected ||
         op == SoloOp::kOpVideoOk || op == SoloOp::kMediaErrorCode ||
         op == SoloOp::kVideoPacketsRecv;
}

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

// The table's rows and their builders.
namespace solo_rows {

using Audio = _tag_MOXAudioQuality_;
using Video = _tag_MOXVideoQuality_;

constexpr SoloEffect Op(SoloOp op) {
  SoloEffect effect;
  effect.op = op;
  return effect;
}

constexpr SoloEffect LowByte(uint8_t GrossRecord::*field) {
  SoloEffect effect = Op(SoloOp::kGrossLowByte);
  effect.grossByte = field;
  return effect;
}

constexpr SoloEffect LowByteOfWord(uint32_t GrossRecord::*field) {
  SoloEffect effect = Op(SoloOp::kGrossLowByteOfWord);
  effect.grossWord = field;
  return effect;
}

constexpr SoloEffect Store(uint32_t GrossRecord::*field) {
  SoloEffect effect = Op(SoloOp::kGrossStore);
  effect.grossWord = field;
  return effect;
}

constexpr SoloEffect StoreTemp(uint32_t TempRecord::*field) {
  SoloEffect effect = Op(SoloOp::kStore);
  effect.temp = field;
  return effect;
}

constexpr SoloEffect Add(uint32_t TempRecord::*field) {
  SoloEffect effect = Op(SoloOp::kAdd);
  effect.temp = field;
  return effect;
}

constexpr SoloEffect CountAndSum(uint32_t TempRecord::*count, uint32_t TempRecord::*sum) {
  SoloEffect effect = Op(SoloOp::kCountAndSum);
  effect.temp = count;
  effect.sum = sum;
  return effect;
}

constexpr SoloEffect Hist(HistogramId id) {
  SoloEffect effect = Op(SoloOp::kHistogram);
  effect.histogram = id;
  return effect;
}

constexpr SoloEffect AudioSnapshot(uint32_t Audio::*field,
                                   SoloEffect effect = Op(SoloOp::kNone)) {
  effect.audioSnapshot = field;
  return effect;
}

constexpr SoloEffect VideoSnapshot(uint32_t Video::*field,
                                   SoloEffect effect = Op(SoloOp::kNone)) {
  effect.videoSnapshot = field;
  return effect;
}
inline constexpr SoloEffect kRows[kSoloTypeCount] = {
    /* 0 COMMON_START */ Op(SoloOp::kCommonStart),
    /* 1 HARDWARE_ABILITY */ LowByte(&GrossRecord::ucHardwareAbility),
    /* 2 AUDIO_ITEM1 */ AudioSnapshot(&Audio::ulCurAudioItem1),
    /* 3 AUDIO_ITEM4 */ AudioSnapshot(&Audio::ulCurAudioItem4),
    /* 4 AUDIO_ITEM6 */ AudioSnapshot(&Audio::ulCurAudioItem6),
    /* 5 PROCESS_CPU_USAGE */ LowByte(&GrossRecord::ucProcessCPUUsage),
    /* 6 CPU_FREQ */ LowByte(&GrossRecord::ucCPUFreq),
    /* 7 CPU_BRAND_INFO */ LowByte(&GrossRecord::ucCPUBrandInfo),
    /* 8 AUDIO_CONNECTED */ Op(SoloOp::kAudioConnected),
    /* 9 AUDIO_CHANNEL_DETAIL_INFO */ Store(&GrossRecord::ulAudioChannelDetailInfo),
    /* 10 AUDIO_SEND_LOSS */
    AudioSnapshot(&Audio::ulCurAudioSendLoss, Hist(kAudioSendLoss)),
    /* 11 AUDIO_SEND_JITTER */
    AudioSnapshot(&Audio::ulCurAudioSendJitter, Hist(kAudioSendJitter)),
    /* 12 AUDIO_SEND_DELAY */
    AudioSnapshot(&Audio::ulCurAudioSendDelay, Hist(kAudioSendDelay)),
    /* 13 AUDIO_FEC */
    AudioSnapshot(&Audio::ulCurAudioFEC,
                  CountAndSum(&TempRecord::ulA_AudioFECCountSamples,
                              &TempRecord::ulA_AudioFECOnCount)),
    /* 14 AUDIO_BIT_RATE */
    AudioSnapshot(
        &Audio::ulCurAudioBitRate,
        CountAndSum(&TempRecord::ulA_AudioBRTotalSamples, &TempRecord::ulA_AudioBRTotal)),
    /* 15 AUDIO_BYTES_RECV */ Add(&TempRecord::ulA_ByteRecv),
    /* 16 AUDIO_BYTES_SEND */ Add(&TempRecord::ulA_ByteSend),
    /* 17 RESERVED_17 */ Op(SoloOp::kNone),
    /* 18 RESERVED_18 */ Op(SoloOp::kNone),
    /* 19 CPU_USAGE */ Hist(kCpuUsage),
    /* 20 DISPLAY_TYPE */ LowByteOfWord(&GrossRecord::ulDisplayType),
    /* 21 VIDEO_WIDTH */ Store(&GrossRecord::ulWidth),
    /* 22 VIDEO_HEIGHT */ Store(&GrossRecord::ulHeight),
    /* 23 OP_VIDEO_OK */ Op(SoloOp::kOpVideoOk),
    /* 24 OWN_VIDEO_OK_TIME */ Store(&GrossRecord::ulOwnVideoOkTime),
    /* 25 MEDIA_ERROR_CODE */ Op(SoloOp::kMediaErrorCode),
    /* 26 VIDEO_ERROR */ Op(SoloOp::kVideoErrorBits),
    /* 27 AUDIO_ERROR */ Op(SoloOp::kAudioErrorBits),
    /* 28 IFRAME_PKTS_TOTAL */ Hist(kIFramePackets),
    /* 29 VIDEO_SEND_LEVEL */
    VideoSnapshot(&Video::ulCurVideoSendLevel, Hist(kVideoSendLevel)),
    /* 30 VIDEO_SEND_FPS */ VideoSnapshot(&Video::ulCurVideoSendFPS, Hist(kVideoSendFps)),
    /* 31 INSIDE_VIDEO_SEND_BR */
    VideoSnapshot(&Video::ulCurVideoInsideSendBR, Hist(kInsideVideoSendBitRate)),
    /* 32 ACTUAL_VIDEO_SEND_BR */ Hist(kActualVideoSendBitRate),
    /* 33 VIDEO_RECV_FPS */ VideoSnapshot(&Video::ulCurVideoRecvFPS, Hist(kVideoRecvFps)),
    /* 34 INSIDE_VIDEO_RECV_BR */
    VideoSnapshot(&Video::ulCurVideoInsideRecvBR, Hist(kInsideVideoRecvBitRate)),
    /* 35 ACTUAL_VIDEO_RECV_BR */ Hist(kActualVideoRecvBitRate),
    /* 36 VIDEO_RESEND */ Op(SoloOp::kResend),
    /* 37 TO_FAR_CAPABILITY_BW */
    CountAndSum(&TempRecord::ulV_ToFarCapabilityBWSamples,
                &TempRecord::ulV_ToFarCapabilityBW),
    /* 38 FROM_FAR_CAPABILITY_BW */
    CountAndSum(&TempRecord::ulV_FromFarCapabilityBWSamples,
                &TempRecord::ulV_FromFarCapabilityBW),
    /* 39 VIDEO_RECV_LOSS */
    VideoSnapshot(&Video::ulCurVideoRecvLoss, Hist(kVideoRecvLoss)),
    /* 40 VIDEO_SEND_LOSS */
    VideoSnapshot(&Video::ulCurVideoSendLoss, Hist(kVideoSendLoss)),
    /* 41 VIDEO_RECV_JITTER */ Hist(kVideoRecvJitter),
    /* 42 VIDEO_SEND_JITTER */ Hist(kVideoSendJitter),
    /* 43 VIDEO_TIME_DELAY */
    VideoSnapshot(&Video::ulCurVideoTimeDelay, Hist(kVideoTimeDelay)),
    /* 44 VOICE_TIME_RATE */ LowByte(&GrossRecord::ucVoiceTimeRate),
    /* 45 VIDEO_PACKETS_RECV */ Op(SoloOp::kVideoPacketsRecv),
    /* 46 VIDEO_PACKETS_SEND */ Add(&TempRecord::ulV_PacketsSend),
    /* 47 VIDEO_BYTES_RECV */ Add(&TempRecord::ulV_ByteRecv),
    /* 48 VIDEO_BYTES_SEND */ Add(&TempRecord::ulV_ByteSend),
    /* 49 VIDEO_MAX_GAP_TIME */ StoreTemp(&TempRecord::ulV_MaxGapTime),
    /* 50 OP_CAP_DISABLED */ Op(SoloOp::kOpCapDisabled),
    /* 51 VIDEO_ITEM8 */ VideoSnapshot(&Video::ulCurVideoItem8),
    /* 52 RESERVED_52 */ Op(SoloOp::kNone),
};

}  // namespace solo_rows

// Indexed by the sample type. In the header, as a constant, so that the
// intake is compiled for each row (SampleIntake.cc).
inline constexpr const SoloEffect (&kSoloEffects)[kSoloTypeCount] = solo_rows::kRows;

// The intake hands a one-shot on and is done with the sample, so no
// one-shot row may name a snapshot field.
constexpr bool OneShotsTakeNoSnapshot() {
  for (const SoloEffect& effect : kSoloEffects) {
    if (IsOneShot(effect.op) &&
        (effect.audioSnapshot != nullptr || effect.videoSnapshot != nullptr)) {
      return false;
    }
  }
  return true;
}
static_assert(OneShotsTakeNoSnapshot());

}  // namespace moxtrace::report

#endif  // MOXTRACE_REPORT_SOLOEFFECTS_H_
