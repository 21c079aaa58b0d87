// CalculateFinalReportAudio and CalculateFinalReportVideo: means, rates and
// packed histograms of the gross report, from the working record.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "MoxTrace.h"
#include "ReportTestSupport.h"

namespace {

using moxtrace::testing::Bytes;
using moxtrace::testing::FakeClock;

using Temp = _NeedTempDataStruct;
using Gross = _NewGrossReportStruct;

// Where each histogram lives, written out independently of the library.
struct HistogramPlace {
  uint32_t Temp::*samples;
  uint32_t Temp::*buckets[4];
  uint32_t Gross::*word;
  // Null where the table names no separate sample count in the gross report; a loop must check
  // this before it follows the pointer.
  uint32_t Gross::*samplesCopy;
  bool audio;
};

// Expands to two initializers, the pointer to the sample count and the braced list of the four
// bucket pointers, so each use fills the first two members of HistogramPlace. It works only for
// fields named with a common prefix plus Samples and Num1 to Num4.
#define BUCKETS(name)                                                          \
  &Temp::name##Samples, {                                                      \
    &Temp::name##Num1, &Temp::name##Num2, &Temp::name##Num3, &Temp::name##Num4 \
  }

const HistogramPlace kPlaces[] = {
    {BUCKETS(ulA_SendLoss), &Gross::ulAudioPacketLossRateSend, nullptr, true},
    {BUCKETS(ulA_SendJitter), &Gross::ulAudioJitterSend, nullptr, true},
    {BUCKETS(ulA_SendDelay), &Gross::ulAudioTimeDelay, nullptr, true},
    {BUCKETS(ulV_CPUUsage), &Gross::ulCPUUsageDetail, nullptr, false},
    {BUCKETS(ulV_IFramePktsTotal), &Gross::ulIFramePktsTotalDetail, nullptr, false},
    {BUCKETS(ulV_SendLevel), &Gross::ulVideoSendLevelDetail,
     &Gross::ulVideoSendLevelSamples, false},
    {BUCKETS(ulV_SendFPS), &Gross::ulVideoSendFrameRateDetail,
     &Gross::ulVideoSendFrameRateSamples, false},
    {BUCKETS(ulV_InsideSendBitRate), &Gross::ulInsideVideoSendBRDetail,
     &Gross::ulInsideVideoSendBRSamples, false},
    {BUCKETS(ulV_ActualSendBitRate), &Gross::ulActualVideoSendBRDetail,
     &Gross::ulActualVideoSendBRSamples, false},
    {BUCKETS(ulV_RecvFPS), &Gross::ulVideoRecvFrameRateDetail,
     &Gross::ulVideoRecvFrameRateSamples, false},
    {BUCKETS(ulV_InsideRecvBitRate), &Gross::ulInsideVideoRecvBRDetail,
     &Gross::ulInsideVideoRecvBRSamples, false},
    {BUCKETS(ulV_ActualRecvBitRate), &Gross::ulActualVideoRecvBRDetail,
     &Gross::ulActualVideoRecvBRSamples, false},
    {BUCKETS(ulV_RecvLoss), &Gross::ulVideoPktLossRateRecvDetail, nullptr, false},
    {BUCKETS(ulV_SendLoss), &Gross::ulVideoPktLossRateSendDetail, nullptr, false},
    {BUCKETS(ulV_RecvJitter), &Gross::ulVideoJitterRecvDetail, nullptr, false},
    {BUCKETS(ulV_SendJitter), &Gross::ulVideoJitterSendDetail, nullptr, false},
    {BUCKETS(ulV_TimeDelay), &Gross::ulVideoTimeDelay, nullptr, false},
};
#undef BUCKETS

class FinalComputation : public ::testing::Test {
 protected:
  // Members are built in the order of declaration: the clock has to stand before the report that
  // reads it, and the two references before they can bind need r_ to exist.
  FakeClock clock_;
  CMoxReport r_;
  Temp& temp_ = r_.m_oNeedTempData;
  Gross& gross_ = r_.m_oGrossReportStruct;
};

// The buckets add up to 100 samples, so each percentage equals its count. Index 0 gives 1, 10, 20
// and 69, packed from the top byte down as 0x010A1445. The first bucket differs from place to
// place, so a histogram written to another one's word shows up.
TEST_F(FinalComputation, EachHistogramGoesToItsOwnWordOnItsOwnSide) {
  // 100 samples spread (i + 1, 10, 20, 69 - i): a word of its own for each.
  for (size_t i = 0; i < std::size(kPlaces); ++i) {
    const auto n = static_cast<uint32_t>(i);
    temp_.*kPlaces[i].samples = 100;
    temp_.*kPlaces[i].buckets[0] = n + 1;
    temp_.*kPlaces[i].buckets[1] = 10;
    temp_.*kPlaces[i].buckets[2] = 20;
    temp_.*kPlaces[i].buckets[3] = 69 - n;
  }
  const auto expectedWord = [](size_t i) {
    return (static_cast<uint32_t>(i + 1) << 24) | (10u << 16) | (20u << 8) |
           static_cast<uint32_t>(69 - i);
  };

  r_.CalculateFinalReportAudio(1000);
  for (size_t i = 0; i < std::size(kPlaces); ++i) {
    SCOPED_TRACE("histogram " + std::to_string(i) + " after the audio computation");
    // After the audio half alone the video words must still be 0. A computation that also wrote
    // the other side is caught here, while the second pass, which expects every word filled, would
    // hide it.
    EXPECT_EQ(gross_.*kPlaces[i].word, kPlaces[i].audio ? expectedWord(i) : 0u);
  }
  r_.CalculateFinalReportVideo();
  for (size_t i = 0; i < std::size(kPlaces); ++i) {
    SCOPED_TRACE("histogram " + std::to_string(i));
    EXPECT_EQ(gross_.*kPlaces[i].word, expectedWord(i));
    if (kPlaces[i].samplesCopy != nullptr) {
      EXPECT_EQ(gross_.*kPlaces[i].samplesCopy, 100u);
    }
  }
}

TEST_F(FinalComputation, PercentagesTruncateEachOnItsOwn) {
  // One sample falls into each of the first three buckets. Each share is 100 / 3 = 33, or 0x21,
  // and the remainder is not given to any bucket, so the bytes add up to 99.
  for (unsigned long v : {0ul, 10ul, 30ul}) {
    r_.WriteGrossReport(REPORT_SOLO_VIDEO_SEND_FPS, v);
  }
  for (int i = 0; i < 4; ++i) {
    r_.WriteGrossReport(REPORT_SOLO_CPU_USAGE, 3);
  }
  r_.CalculateFinalReportVideo();
  EXPECT_EQ(gross_.ulVideoSendFrameRateDetail, 0x21212100u);  // 33, 33, 33, 0
  EXPECT_EQ(gross_.ulVideoSendFrameRateSamples, 3u);
  EXPECT_EQ(gross_.ulCPUUsageDetail, 0x64000000u);  // 100, 0, 0, 0
}

TEST_F(FinalComputation, ZeroCountsKeepTheirFields) {
  // The fields get nonzero values, so a computation that stored 0 for lack of samples would be
  // visible in the byte comparison.
  gross_.ulVideoSendLevelDetail = 0xDEADBEEF;
  gross_.ulVideoSendLevelSamples = 17;
  gross_.ulAudioJitterSend = 0x01020304;
  gross_.ucResendUsage = 9;
  gross_.ucToFarCapabilityBW = 8;
  gross_.ucFromFarCapabilityBW = 7;
  gross_.ucVideoPktLossRateRecvAvg = 6;
  gross_.ucAudioBRAvg = 5;
  gross_.ucFECStatus = 4;
  gross_.ulAudioByteRateAvgRecv = 3;
  gross_.ulAudioByteRateAvgSend = 2;
  temp_.ulA_ByteRecv = 1000;  // counted, but over no time at all
  const auto before = Bytes(gross_);
  r_.CalculateFinalReportAudio(0);
  r_.CalculateFinalReportVideo();
  EXPECT_EQ(Bytes(gross_), before);
}

TEST_F(FinalComputation, ByteRatesFormTheirProductsExactly) {
  // 5000000 * 1000 is 5000000000, and over 600000 ms that gives 8333. Cut to 32 bits the product
  // would be 705032704 and the rate 1175.
  temp_.ulA_ByteRecv = 5000000;  // times 1000 needs more than 32 bits
  temp_.ulA_ByteSend = 4294967295u;
  r_.CalculateFinalReportAudio(600000);
  EXPECT_EQ(gross_.ulAudioByteRateAvgRecv, 8333u);
  EXPECT_EQ(gross_.ulAudioByteRateAvgSend, 7158278u);  // 4294967295000 / 600000
}

TEST_F(FinalComputation, AudioMeans) {
  temp_.ulA_AudioBRTotal = 96000;
  temp_.ulA_AudioBRTotalSamples = 2;
  temp_.ulA_AudioFECOnCount = 3;
  temp_.ulA_AudioFECCountSamples = 4;
  temp_.ulA_PacketsRecv = 11;
  temp_.ulA_PacketsSend = 12;
  // A duration of 0 leaves out the byte rates only. The bit rate mean 96000 / 2 / 1000 = 48, the
  // share 3 * 100 / 4 = 75 and the packet totals are still written.
  r_.CalculateFinalReportAudio(0);
  EXPECT_EQ(gross_.ucAudioBRAvg, 48);
  EXPECT_EQ(gross_.ucFECStatus, 75);
  EXPECT_EQ(gross_.ulAudioPacketsRecv, 11u);
  EXPECT_EQ(gross_.ulAudioPacketsSend, 12u);
  // Two truncating divisions: (1999 / 1) / 1000, and 8-bit fields keep their
  // low byte.
  temp_.ulA_AudioBRTotal = 1999;
  temp_.ulA_AudioBRTotalSamples = 1;
  temp_.ulA_AudioFECOnCount = 3;
  temp_.ulA_AudioFECCountSamples = 1;
  r_.CalculateFinalReportAudio(0);
  EXPECT_EQ(gross_.ucAudioBRAvg, 1);
  // 300 percent does not fit into eight bits. This field is not clamped, so 300 - 256 = 44
  // remains.
  EXPECT_EQ(gross_.ucFECStatus, 300 % 256);
}

TEST_F(FinalComputation, ResendUsage) {
  temp_.ulV_ReSendYes = 1;
  temp_.ulV_ReSendNo = 2;
  r_.CalculateFinalReportVideo();
  EXPECT_EQ(gross_.ucResendUsage, 33);
  // Counts whose 32-bit sum would wrap still give their share.
  temp_.ulV_ReSendYes = 0xFFFFFFFF;
  // In 32 bits the sum would be 0, which is no usable divisor. In wider arithmetic 4294967295 *
  // 100 / 4294967296 truncates to 99.
  temp_.ulV_ReSendNo = 1;
  r_.CalculateFinalReportVideo();
  EXPECT_EQ(gross_.ucResendUsage, 99);
}

TEST_F(FinalComputation, CapabilityBandwidthsAreClampedTo255) {
  // The mean is taken first and the limit applied after it: 511 / 2 truncates to 255, where
  // clamping the total first would give 127. Without the limit, 300 would leave 44 in eight bits.
  const struct {
    uint32_t total, samples;
    uint8_t expected;
  } cases[] = {
      {300, 1, 255}, {255, 1, 255}, {254, 1, 254}, {511, 2, 255}, {0xFFFFFFFF, 1, 255}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.total) + " over " + std::to_string(c.samples));
    temp_.ulV_ToFarCapabilityBW = c.total;
    temp_.ulV_ToFarCapabilityBWSamples = c.samples;
    temp_.ulV_FromFarCapabilityBW = c.total;
    temp_.ulV_FromFarCapabilityBWSamples = c.samples;
    r_.CalculateFinalReportVideo();
    EXPECT_EQ(gross_.ucToFarCapabilityBW, c.expected);
    EXPECT_EQ(gross_.ucFromFarCapabilityBW, c.expected);
  }
}

TEST_F(FinalComputation, LossMeansArePlainMeans) {
  for (int i = 0; i < 10; ++i) {
    // The mean is 25 / 10 = 2.5, cut to 2. It needs the sum of the raw values, because the buckets
    // tell only that half of the samples fell into each of the first two.
    r_.WriteGrossReport(REPORT_SOLO_VIDEO_RECV_LOSS, i < 5 ? 5ul : 0ul);  // 25 over 10
    r_.WriteGrossReport(REPORT_SOLO_VIDEO_SEND_LOSS, 30);
  }
  temp_.ulV_PacketsRecv = 21;
  temp_.ulV_PacketsSend = 22;
  r_.CalculateFinalReportVideo();
  EXPECT_EQ(gross_.ucVideoPktLossRateRecvAvg, 2);
  EXPECT_EQ(gross_.ucVideoPktLossRateSendAvg, 30);
  EXPECT_EQ(gross_.ulVideoPktLossRateRecvDetail, 0x32320000u);  // 50, 50, 0, 0
  EXPECT_EQ(gross_.ulVideoPktLossRateSendDetail, 0x00000064u);  // above 20: bucket 4
  EXPECT_EQ(gross_.ulVideoPacketsRecv, 21u);
  EXPECT_EQ(gross_.ulVideoPacketsSend, 22u);
}

// Deliberately: once the time is over the rates are still taken over the
// argument, not over ulA_StartTime, which holds a tick count.
TEST_F(FinalComputation, TimeOverRatesUseTheDurationArgument) {
  // A start tick of 10000 makes the two possible divisors differ: 80000 * 1000 / 10000 is 8000,
  // whereas the argument gives 80000 * 1000 / 8000 = 10000.
  clock_.SetTicks(10000);
  r_.InitNeedTempData();
  temp_.ulA_ByteRecv = 80000;
  temp_.ulA_ByteSend = 40000;
  r_.m_bReportTimeOver = 1;
  r_.CalculateFinalReportAudio(8000);
  EXPECT_EQ(gross_.ulAudioByteRateAvgRecv, 10000u);
  EXPECT_EQ(gross_.ulAudioByteRateAvgSend, 5000u);
  r_.CalculateFinalReportAudio(0);  // no divisor: the rates stay
  EXPECT_EQ(gross_.ulAudioByteRateAvgRecv, 10000u);
}

TEST_F(FinalComputation, WideDurationIsUsedInFull) {
  // Where unsigned long has 32 bits, as on Windows, the duration below cannot be passed at all.
  if (sizeof(unsigned long) < 8) {
    GTEST_SKIP() << "unsigned long is 32 bits wide here";
  }
  temp_.ulA_ByteRecv = 4000000000u;
  const uint64_t duration = (uint64_t{1} << 32) + 1000;  // not 1000 ms
  r_.CalculateFinalReportAudio(static_cast<unsigned long>(duration));
  EXPECT_EQ(gross_.ulAudioByteRateAvgRecv, uint64_t{4000000000u} * 1000 / duration);
  EXPECT_EQ(gross_.ulAudioByteRateAvgRecv, 931u);  // 1000 ms would give 4000000000
}

}  // namespace
