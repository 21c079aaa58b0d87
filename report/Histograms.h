// The seventeen four-bucket histograms of a report, described once. The
// sample intake counts into them, the final computation packs them into the
// gross report and the dump prints them, all from this table.
#ifndef MOXTRACE_REPORT_HISTOGRAMS_H_
#define MOXTRACE_REPORT_HISTOGRAMS_H_

#include <cstddef>
#include <cstdint>

#include "MoxTrace.h"

namespace moxtrace::report {

// In the order of their words in the gross report.
enum HistogramId : uint8_t {
  kAudioSendLoss,
  kAudioSendJitter,
  kAudioSendDelay,
  kCpuUsage,
  kIFramePackets,
  kVideoSendLevel,
  kVideoSendFps,
  kInsideVideoSendBitRate,
  kActualVideoSendBitRate,
  kVideoRecvFps,
  kInsideVideoRecvBitRate,
  kActualVideoRecvBitRate,
  kVideoRecvLoss,
  kVideoSendLoss,
  kVideoRecvJitter,
  kVideoSendJitter,
  kVideoTimeDelay,
  kHistogramCount
};

// Which half of the final computation packs a histogram.
enum class Side : uint8_t { kAudio, kVideo };

struct Histogram {
  // Working record: the number of samples and the four bucket counts.
  uint32_t _NeedTempDataStruct::*samples;
  uint32_t _NeedTempDataStruct::*buckets[4];
  // Working record: the sum of the sample values, for the two histograms
  // that keep one; else null.
  uint32_t _NeedTempDataStruct::*total;
  // Gross report: the four-bucket percentage word.
  uint32_t _NewGrossReportStruct::*word;
  // Gross report: a copy of the sample count, or null.
  uint32_t _NewGrossReportStruct::*samplesCopy;
  // Gross report: the mean of the values (total / samples), or null.
  uint8_t _NewGrossReportStruct::*mean;
  // Inclusive upper bounds of buckets 1 to 3; bucket 4 takes the rest.
  uint32_t lastOfBucket[3];
  Side side;
};

// Short names for the two records in the tables of this folder.
using TempRecord = _NeedTempDataStruct;
using GrossRecord = _NewGrossReportStruct;

// Spells out the count and bucket members of the histogram `name`.
// clang-format off
#define MOX_HISTOGRAM_FIELDS(name)                                  \
  &TempRecord::name##Samples,                                       \
  {&TempRecord::name##Num1, &TempRecord::name##Num2,                \
   &TempRecord::name##Num3, &TempRecord::name##Num4}
// clang-format on

// One row a histogram: its fields, total, word, sample-count copy, mean,
// bucket bounds and side.
// clang-format off
inline constexpr Histogram kHistograms[kHistogramCount] = {
    {MOX_HISTOGRAM_FIELDS(ulA_SendLoss), nullptr,
     &GrossRecord::ulAudioPacketLossRateSend, nullptr, nullptr,
     {3, 10, 30}, Side::kAudio},
    {MOX_HISTOGRAM_FIELDS(ulA_SendJitter), nullptr,
     &GrossRecord::ulAudioJitterSend, nullptr, nullptr,
     {30, 50, 100}, Side::kAudio},
    {MOX_HISTOGRAM_FIELDS(ulA_SendDelay), nullptr,
     &GrossRecord::ulAudioTimeDelay, nullptr, nullptr,
     {150, 400, 600}, Side::kAudio},
    // The only histogram with strict upper bounds: 15, 30 and 50 open the
    // next bucket.
    {MOX_HISTOGRAM_FIELDS(ulV_CPUUsage), nullptr,
     &GrossRecord::ulCPUUsageDetail, nullptr, nullptr,
     {14, 29, 49}, Side::kVideo},
    {MOX_HISTOGRAM_FIELDS(ulV_IFramePktsTotal), nullptr,
     &GrossRecord::ulIFramePktsTotalDetail, nullptr, nullptr,
     {2, 4, 6}, Side::kVideo},
    {MOX_HISTOGRAM_FIELDS(ulV_SendLevel), nullptr,
     &GrossRecord::ulVideoSendLevelDetail, &GrossRecord::ulVideoSendLevelSamples, nullptr,
     {2, 3, 5}, Side::kVideo},
    {MOX_HISTOGRAM_FIELDS(ulV_SendFPS), nullptr,
     &GrossRecord::ulVideoSendFrameRateDetail, &GrossRecord::ulVideoSendFrameRateSamples, nullptr,
     {0, 20, 50}, Side::kVideo},
    {MOX_HISTOGRAM_FIELDS(ulV_InsideSendBitRate), nullptr,
     &GrossRecord::ulInsideVideoSendBRDetail, &GrossRecord::ulInsideVideoSendBRSamples, nullptr,
     {60, 120, 200}, Side::kVideo},
    {MOX_HISTOGRAM_FIELDS(ulV_ActualSendBitRate), nullptr,
     &GrossRecord::ulActualVideoSendBRDetail, &GrossRecord::ulActualVideoSendBRSamples, nullptr,
     {60, 120, 200}, Side::kVideo},
    {MOX_HISTOGRAM_FIELDS(ulV_RecvFPS), nullptr,
     &GrossRecord::ulVideoRecvFrameRateDetail, &GrossRecord::ulVideoRecvFrameRateSamples, nullptr,
     {0, 20, 50}, Side::kVideo},
    {MOX_HISTOGRAM_FIELDS(ulV_InsideRecvBitRate), nullptr,
     &GrossRecord::ulInsideVideoRecvBRDetail, &GrossRecord::ulInsideVideoRecvBRSamples, nullptr,
     {60, 120, 200}, Side::kVideo},
    {MOX_HISTOGRAM_FIELDS(ulV_ActualRecvBitRate), nullptr,
     &GrossRecord::ulActualVideoRecvBRDetail, &GrossRecord::ulActualVideoRecvBRSamples, nullptr,
     {60, 120, 200}, Side::kVideo},
    // The video loss histograms split at 20, where audio send loss splits at
    // 30; their samples are percentages already, so the mean is plain.
    {MOX_HISTOGRAM_FIELDS(ulV_RecvLoss), &TempRecord::ulV_RecvLossTotal,
     &GrossRecord::ulVideoPktLossRateRecvDetail, nullptr, &GrossRecord::ucVideoPktLossRateRecvAvg,
     {3, 10, 20}, Side::kVideo},
    {MOX_HISTOGRAM_FIELDS(ulV_SendLoss), &TempRecord::ulV_SendLossTotal,
     &GrossRecord::ulVideoPktLossRateSendDetail, nullptr, &GrossRecord::ucVideoPktLossRateSendAvg,
     {3, 10, 20}, Side::kVideo},
    {MOX_HISTOGRAM_FIELDS(ulV_RecvJitter), nullptr,
     &GrossRecord::ulVideoJitterRecvDetail, nullptr, nullptr,
     {30, 50, 100}, Side::kVideo},
    {MOX_HISTOGRAM_FIELDS(ulV_SendJitter), nullptr,
     &GrossRecord::ulVideoJitterSendDetail, nullptr, nullptr,
     {30, 50, 100}, Side::kVideo},
    {MOX_HISTOGRAM_FIELDS(ulV_TimeDelay), nullptr,
     &GrossRecord::ulVideoTimeDelay, nullptr, nullptr,
     {150, 400, 600}, Side::kVideo},
};
// clang-format on

#undef MOX_HISTOGRAM_FIELDS

// Counts one sample: the count, its bucket and, where kept, the total.
// Inline: the sample intake runs it for most samples.
inline void CountSample(const Histogram& histogram, _NeedTempDataStruct& temp,
                        uint32_t v) {
  temp.*histogram.samples += 1;
  // The first bucket whose upper bound v does not exceed; every 32-bit
  // value falls into exactly one. For a histogram known where this is
  // compiled, each bucket is a fixed field.
  if (v <= histogram.lastOfBucket[0]) {
    temp.*histogram.buckets[0] += 1;
  } else if (v <= histogram.lastOfBucket[1]) {
    temp.*histogram.buckets[1] += 1;
  } else if (v <= histogram.lastOfBucket[2]) {
    temp.*histogram.buckets[2] += 1;
  } else {
    temp.*histogram.buckets[3] += 1;
  }
  if (histogram.total != nullptr) {
    temp.*histogram.total += v;
  }
}

// The four-bucket percentage word of `samples` (non-zero) samples spread over
// `buckets`: each bucket's share in whole percent, truncated on its own, one
// byte each, bucket 1 in the most significant byte.
uint32_t PackPercentWord(uint32_t samples, const uint32_t (&buckets)[4]);

// Writes the histogram's word, its sample-count copy and its mean into the
// gross report, when it has any sample; with none they keep their values.
void PackHistogram(const Histogram& histogram, const _NeedTempDataStruct& temp,
                   _NewGrossReportStruct& gross);

}  // namespace moxtrace::report

#endif  // MOXTRACE_REPORT_HISTOGRAMS_H_
