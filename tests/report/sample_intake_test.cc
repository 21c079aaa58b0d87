// WriteGrossReport(_ReportSoloType, unsigned long): the effect of every
// sample type, the histogram buckets, the one-shots and the reporting switch.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "ReportTestSupport.h"

namespace {

using moxtrace::testing::Bytes;
using moxtrace::testing::FakeClock;
using moxtrace::testing::StateBytes;

// The two ticks differ, so an expected time of kNow - kStart = 500 can't be mistaken for either
// absolute tick count.
constexpr uint32_t kStart = 1000;             // tick count when the report is made
constexpr uint32_t kNow = 1500;               // tick count when the sample arrives
// As a number this is 74565, above the last bound of every histogram (the highest is 600), so it
// always lands in bucket 4. Its upper bytes are not zero, which tells a field that keeps only the
// low byte, 0x45, from one that keeps the whole value.
constexpr unsigned long kValue = 0x00012345;  // low byte 0x45

// The cast lets the tests pass numbers that are no sample type, such as -1 or 53, as well as walk
// through the types in a loop.
_ReportSoloType Type(int32_t n) { return static_cast<_ReportSoloType>(n); }

// One row for each type. The function is run on a copy of a new report and the two states are then
// compared as a whole, so a field missing from the function fails just as a wrong one does.
struct EffectCase {
  int32_t type;
  // Applies to a new report, by hand, what a sample of kValue at kNow does.
  std::function<void(CMoxReport&)> expect;
};

// Written from the documented effects, field by field.
const EffectCase kEffects[] = {
    {0,
     [](CMoxReport& e) {
       // Flag and time go together: the flag marks the one-shot as used, and the time moves from
       // the 1000 of construction to 1500.
       e.m_oNeedTempData.ulC_StartFlag = 1;
       e.m_oNeedTempData.ulC_StartTime = kNow;
     }},
    {1, [](CMoxReport& e) { e.m_oGrossReportStruct.ucHardwareAbility = 0x45; }},
    {2, [](CMoxReport& e) { e.m_oAudioQuality.ulCurAudioItem1 = kValue; }},
    {3, [](CMoxReport& e) { e.m_oAudioQuality.ulCurAudioItem4 = kValue; }},
    {4, [](CMoxReport& e) { e.m_oAudioQuality.ulCurAudioItem6 = kValue; }},
    {5, [](CMoxReport& e) { e.m_oGrossReportStruct.ucProcessCPUUsage = 0x45; }},
    {6, [](CMoxReport& e) { e.m_oGrossReportStruct.ucCPUFreq = 0x45; }},
    {7, [](CMoxReport& e) { e.m_oGrossReportStruct.ucCPUBrandInfo = 0x45; }},
    {8,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulA_StartFlag = 1;
       e.m_oNeedTempData.ulA_StartTime = kNow;
       // Only the receive side's byte rate time moves. ulA_LastByteRateTimeSend keeps the time of
       // construction, so it must not be listed here.
       e.m_oNeedTempData.ulA_LastByteRateTimeRecv = kNow;
       e.m_oGrossReportStruct.ulAudioConnectTime = kNow - kStart;
     }},
    {9, [](CMoxReport& e) { e.m_oGrossReportStruct.ulAudioChannelDetailInfo = kValue; }},
    {10,
     [](CMoxReport& e) {
       // The usual pattern of a histogram type: the sample counter and one bucket go up by one,
       // and the snapshot takes the raw value. 74565 is above 30, hence bucket 4.
       e.m_oNeedTempData.ulA_SendLossSamples = 1;
       e.m_oNeedTempData.ulA_SendLossNum4 = 1;
       e.m_oAudioQuality.ulCurAudioSendLoss = kValue;
     }},
    {11,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulA_SendJitterSamples = 1;
       e.m_oNeedTempData.ulA_SendJitterNum4 = 1;
       e.m_oAudioQuality.ulCurAudioSendJitter = kValue;
     }},
    {12,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulA_SendDelaySamples = 1;
       e.m_oNeedTempData.ulA_SendDelayNum4 = 1;
       e.m_oAudioQuality.ulCurAudioSendDelay = kValue;
     }},
    {13,
     [](CMoxReport& e) {
       // There are no buckets for this type or the next: the value itself is kept beside a sample
       // counter.
       e.m_oNeedTempData.ulA_AudioFECCountSamples = 1;
       e.m_oNeedTempData.ulA_AudioFECOnCount = kValue;
       e.m_oAudioQuality.ulCurAudioFEC = kValue;
     }},
    {14,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulA_AudioBRTotalSamples = 1;
       e.m_oNeedTempData.ulA_AudioBRTotal = kValue;
       e.m_oAudioQuality.ulCurAudioBitRate = kValue;
     }},
    {15, [](CMoxReport& e) { e.m_oNeedTempData.ulA_ByteRecv = kValue; }},
    {16, [](CMoxReport& e) { e.m_oNeedTempData.ulA_ByteSend = kValue; }},
    {17, [](CMoxReport&) {}},
    {18, [](CMoxReport&) {}},
    {19,
     [](CMoxReport& e) {
       // Some histogram types, like this one, have no snapshot field, so nothing in the audio or
       // video quality structs may change. The same goes for types 28, 32, 35, 41 and 42.
       e.m_oNeedTempData.ulV_CPUUsageSamples = 1;
       e.m_oNeedTempData.ulV_CPUUsageNum4 = 1;
     }},
    {20, [](CMoxReport& e) { e.m_oGrossReportStruct.ulDisplayType = 0x45; }},
    {21, [](CMoxReport& e) { e.m_oGrossReportStruct.ulWidth = kValue; }},
    {22, [](CMoxReport& e) { e.m_oGrossReportStruct.ulHeight = kValue; }},
    {23,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_StartFlag = 1;
       e.m_oNeedTempData.ulV_StartTime = kNow;
       e.m_oGrossReportStruct.ulOpVideoOkTime = kNow - kStart;
     }},
    {24, [](CMoxReport& e) { e.m_oGrossReportStruct.ulOwnVideoOkTime = kValue; }},
    {25,
     [](CMoxReport& e) {
       // The guard is a field of its own rather than a test for a non-zero code, so a first code
       // of 0 counts as a code too.
       e.m_bMediaErrorSet = 1;
       e.m_oGrossReportStruct.ulMediaErrorCode = kValue;
     }},
    {26, [](CMoxReport& e) { e.m_ulVideoErrFlags = kValue; }},
    {27, [](CMoxReport& e) { e.m_ulAudioErrFlags = kValue; }},
    {28,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_IFramePktsTotalSamples = 1;
       e.m_oNeedTempData.ulV_IFramePktsTotalNum4 = 1;
     }},
    {29,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_SendLevelSamples = 1;
       e.m_oNeedTempData.ulV_SendLevelNum4 = 1;
       e.m_oVideoQuality.ulCurVideoSendLevel = kValue;
     }},
    {30,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_SendFPSSamples = 1;
       e.m_oNeedTempData.ulV_SendFPSNum4 = 1;
       e.m_oVideoQuality.ulCurVideoSendFPS = kValue;
     }},
    {31,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_InsideSendBitRateSamples = 1;
       e.m_oNeedTempData.ulV_InsideSendBitRateNum4 = 1;
       e.m_oVideoQuality.ulCurVideoInsideSendBR = kValue;
     }},
    {32,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_ActualSendBitRateSamples = 1;
       e.m_oNeedTempData.ulV_ActualSendBitRateNum4 = 1;
     }},
    {33,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_RecvFPSSamples = 1;
       e.m_oNeedTempData.ulV_RecvFPSNum4 = 1;
       e.m_oVideoQuality.ulCurVideoRecvFPS = kValue;
     }},
    {34,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_InsideRecvBitRateSamples = 1;
       e.m_oNeedTempData.ulV_InsideRecvBitRateNum4 = 1;
       e.m_oVideoQuality.ulCurVideoInsideRecvBR = kValue;
     }},
    {35,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_ActualRecvBitRateSamples = 1;
       e.m_oNeedTempData.ulV_ActualRecvBitRateNum4 = 1;
     }},
    {36, [](CMoxReport& e) { e.m_oNeedTempData.ulV_ReSendYes = 1; }},
    {37,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_ToFarCapabilityBWSamples = 1;
       e.m_oNeedTempData.ulV_ToFarCapabilityBW = kValue;
     }},
    {38,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_FromFarCapabilityBWSamples = 1;
       e.m_oNeedTempData.ulV_FromFarCapabilityBW = kValue;
     }},
    {39,
     [](CMoxReport& e) {
       // Both video loss types keep a total of the values beside the buckets; the audio loss of
       // type 10 does not.
       e.m_oNeedTempData.ulV_RecvLossSamples = 1;
       e.m_oNeedTempData.ulV_RecvLossTotal = kValue;
       e.m_oNeedTempData.ulV_RecvLossNum4 = 1;
       e.m_oVideoQuality.ulCurVideoRecvLoss = kValue;
     }},
    {40,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_SendLossSamples = 1;
       e.m_oNeedTempData.ulV_SendLossTotal = kValue;
       e.m_oNeedTempData.ulV_SendLossNum4 = 1;
       e.m_oVideoQuality.ulCurVideoSendLoss = kValue;
     }},
    {41,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_RecvJitterSamples = 1;
       e.m_oNeedTempData.ulV_RecvJitterNum4 = 1;
     }},
    {42,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_SendJitterSamples = 1;
       e.m_oNeedTempData.ulV_SendJitterNum4 = 1;
     }},
    {43,
     [](CMoxReport& e) {
       e.m_oNeedTempData.ulV_TimeDelaySamples = 1;
       e.m_oNeedTempData.ulV_TimeDelayNum4 = 1;
       e.m_oVideoQuality.ulCurVideoTimeDelay = kValue;
     }},
    {44, [](CMoxReport& e) { e.m_oGrossReportStruct.ucVoiceTimeRate = 0x45; }},
    {45,
     [](CMoxReport& e) {
       // Two effects in one sample: the first arrival stores the time since the start, 500, once,
       // while the value goes into a packet count that every later sample adds to.
       e.m_oNeedTempData.ucV_OpPktOkFlag = 1;
       e.m_oGrossReportStruct.ulOpPktOkTime = kNow - kStart;
       e.m_oNeedTempData.ulV_PacketsRecv = kValue;
     }},
    {46, [](CMoxReport& e) { e.m_oNeedTempData.ulV_PacketsSend = kValue; }},
    {47, [](CMoxReport& e) { e.m_oNeedTempData.ulV_ByteRecv = kValue; }},
    {48, [](CMoxReport& e) { e.m_oNeedTempData.ulV_ByteSend = kValue; }},
    {49, [](CMoxReport& e) { e.m_oNeedTempData.ulV_MaxGapTime = kValue; }},
    {50, [](CMoxReport& e) { e.m_oNeedTempData.ucV_OpCapIsDisable = 1; }},
    {51, [](CMoxReport& e) { e.m_oVideoQuality.ulCurVideoItem8 = kValue; }},
    {52, [](CMoxReport&) {}},
};

TEST(SampleIntake, EachTypeChangesOnlyItsOwnFields) {
  // The types run from 0 to 52. A new type needs a row in the table, and this count has to be
  // raised with it.
  ASSERT_EQ(std::size(kEffects), 53u);
  for (const EffectCase& c : kEffects) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    FakeClock clock(kStart);
    CMoxReport r;
    // The copy is taken before the clock moves on, so both reports share the start times of tick
    // 1000 and differ only by what the sample does.
    CMoxReport expected(r);
    // The call itself sets this mark, whatever the type. For types 17, 18 and 52 it is the only
    // change expected.
    expected.m_bReportWritten = 1;
    c.expect(expected);
    clock.SetTicks(kNow);
    EXPECT_EQ(r.WriteGrossReport(Type(c.type), kValue), 1);
    EXPECT_EQ(StateBytes(r), StateBytes(expected));
  }
}

// Every edge of every histogram: the value and the bucket (1 to 4) it falls
// into. Each histogram is reached through its sample type.
struct Edge {
  uint32_t value;
  int bucket;
};
// Pointers to members let one loop read the counters of any histogram. Index 0 of buckets is Num1,
// so bucket b is found at b - 1.
struct HistogramEdges {
  int32_t type;
  uint32_t _NeedTempDataStruct::*samples;
  uint32_t _NeedTempDataStruct::*buckets[4];
  std::vector<Edge> edges;
};

// Builds two initializers from one name, the sample counter and then the braced list of four
// buckets, so the order must stay that of the members in HistogramEdges. BUCKETS(ulA_SendLoss)
// yields ulA_SendLossSamples, then ulA_SendLossNum1 to ulA_SendLossNum4.
#define BUCKETS(name)                                                      \
  &_NeedTempDataStruct::name##Samples, {                                   \
    &_NeedTempDataStruct::name##Num1, &_NeedTempDataStruct::name##Num2,    \
        &_NeedTempDataStruct::name##Num3, &_NeedTempDataStruct::name##Num4 \
  }

// The values come in pairs on either side of a bound: 3 is the last of bucket 1 and 4 the first of
// bucket 2. UINT32_MAX checks that the comparison is unsigned; read as signed it would be -1 and
// fall into bucket 1.
const std::vector<Edge> kLossAudio = {{0, 1},  {3, 1},  {4, 2},  {10, 2},
                                      {11, 3}, {30, 3}, {31, 4}, {UINT32_MAX, 4}};
// Only the third bound differs from the audio table, 20 instead of 30: a loss of 25 is bucket 3
// for audio but bucket 4 for video.
const std::vector<Edge> kLossVideo = {{0, 1},  {3, 1},  {4, 2},  {10, 2},
                                      {11, 3}, {20, 3}, {21, 4}, {UINT32_MAX, 4}};
const std::vector<Edge> kJitter = {{0, 1},  {30, 1},  {31, 2},  {50, 2},
                                   {51, 3}, {100, 3}, {101, 4}, {UINT32_MAX, 4}};
const std::vector<Edge> kDelay = {{0, 1},   {150, 1}, {151, 2}, {400, 2},
                                  {401, 3}, {600, 3}, {601, 4}, {UINT32_MAX, 4}};
// Here the round numbers open a bucket instead of closing one: 15, 30 and 50 already belong to the
// next, whereas a jitter of 30 still belongs to bucket 1.
const std::vector<Edge> kCpu = {{0, 1},  {14, 1}, {15, 2}, {29, 2},
                                {30, 3}, {49, 3}, {50, 4}, {UINT32_MAX, 4}};
const std::vector<Edge> kIFrame = {{0, 1}, {2, 1}, {3, 2}, {4, 2},
                                   {5, 3}, {6, 3}, {7, 4}, {UINT32_MAX, 4}};
// Bucket 2 holds the single value 3, so it has one edge where the others have two.
const std::vector<Edge> kLevel = {{0, 1}, {2, 1}, {3, 2},         {4, 3},
                                  {5, 3}, {6, 4}, {UINT32_MAX, 4}};
// Bucket 1 is for 0 alone; a rate of 1 is already in bucket 2.
const std::vector<Edge> kFps = {{0, 1},  {1, 2},  {20, 2},        {21, 3},
                                {50, 3}, {51, 4}, {UINT32_MAX, 4}};
const std::vector<Edge> kBitRate = {{0, 1},   {60, 1},  {61, 2},  {120, 2},
                                    {121, 3}, {200, 3}, {201, 4}, {UINT32_MAX, 4}};

// Types 13 and 14 count samples but have no buckets, so they have no row here. The four bit rate
// types share one table of edges, as do the three jitter types.
const HistogramEdges kHistogramEdges[] = {
    {10, BUCKETS(ulA_SendLoss), kLossAudio},
    {11, BUCKETS(ulA_SendJitter), kJitter},
    {12, BUCKETS(ulA_SendDelay), kDelay},
    {19, BUCKETS(ulV_CPUUsage), kCpu},
    {28, BUCKETS(ulV_IFramePktsTotal), kIFrame},
    {29, BUCKETS(ulV_SendLevel), kLevel},
    {30, BUCKETS(ulV_SendFPS), kFps},
    {31, BUCKETS(ulV_InsideSendBitRate), kBitRate},
    {32, BUCKETS(ulV_ActualSendBitRate), kBitRate},
    {33, BUCKETS(ulV_RecvFPS), kFps},
    {34, BUCKETS(ulV_InsideRecvBitRate), kBitRate},
    {35, BUCKETS(ulV_ActualRecvBitRate), kBitRate},
    {39, BUCKETS(ulV_RecvLoss), kLossVideo},
    {40, BUCKETS(ulV_SendLoss), kLossVideo},
    {41, BUCKETS(ulV_RecvJitter), kJitter},
    {42, BUCKETS(ulV_SendJitter), kJitter},
    {43, BUCKETS(ulV_TimeDelay), kDelay},
};
#undef BUCKETS

TEST(SampleIntake, EveryBucketEdgeOfEveryHistogram) {
  FakeClock clock;
  for (const HistogramEdges& h : kHistogramEdges) {
    for (const Edge& edge : h.edges) {
      SCOPED_TRACE("type " + std::to_string(h.type) + " value " +
                   std::to_string(edge.value));
      // A new report for each edge keeps earlier samples out of the counters, so the expected
      // values are exactly 1 and 0.
      CMoxReport r;
      ASSERT_EQ(r.WriteGrossReport(Type(h.type), edge.value), 1);
      EXPECT_EQ(r.m_oNeedTempData.*h.samples, 1u);
      for (int b = 1; b <= 4; ++b) {
        // All four buckets are read, so a value counted in two of them fails as surely as one
        // counted in the wrong one.
        EXPECT_EQ(r.m_oNeedTempData.*h.buckets[b - 1], b == edge.bucket ? 1u : 0u)
            << "bucket " << b;
      }
    }
  }
}

TEST(SampleIntake, HistogramKeepsCountingAndSnapshotKeepsTheLatest) {
  FakeClock clock;
  CMoxReport r;
  // 5 lies in 4 to 10, bucket 2, and 40 is above 30, bucket 4. The counters keep both samples
  // while the snapshot holds just the 40.
  r.WriteGrossReport(REPORT_SOLO_AUDIO_SEND_LOSS, 5);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_SEND_LOSS, 40);
  EXPECT_EQ(r.m_oNeedTempData.ulA_SendLossSamples, 2u);
  EXPECT_EQ(r.m_oNeedTempData.ulA_SendLossNum2, 1u);
  EXPECT_EQ(r.m_oNeedTempData.ulA_SendLossNum4, 1u);
  EXPECT_EQ(r.m_oAudioQuality.ulCurAudioSendLoss, 40u);

  r.WriteGrossReport(REPORT_SOLO_VIDEO_RECV_LOSS, 7);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_RECV_LOSS, 9);
  EXPECT_EQ(r.m_oNeedTempData.ulV_RecvLossTotal, 16u);
}

TEST(SampleIntake, LowByteStoresTruncateAndLeaveNeighboursAlone) {
  FakeClock clock;
  CMoxReport r;
  // This byte is written first, so that a later store wider than one byte that spills into it
  // would be seen. 511 is 0x1FF and leaves 255; 256 is 0x100 and leaves 0.
  r.WriteGrossReport(REPORT_SOLO_PROCESS_CPU_USAGE, 0x1234);
  r.WriteGrossReport(REPORT_SOLO_HARDWARE_ABILITY, 511);
  EXPECT_EQ(r.m_oGrossReportStruct.ucHardwareAbility, 255);
  EXPECT_EQ(r.m_oGrossReportStruct.ucProcessCPUUsage, 0x34);
  r.WriteGrossReport(REPORT_SOLO_HARDWARE_ABILITY, 256);
  EXPECT_EQ(r.m_oGrossReportStruct.ucHardwareAbility, 0);
  EXPECT_EQ(r.m_oGrossReportStruct.ucProcessCPUUsage, 0x34);
  // The field is 32 bits wide but takes just the low byte: 300 - 256 = 44. The next sample
  // replaces it, since combining the bits of 44 and 1 would give 45.
  r.WriteGrossReport(REPORT_SOLO_DISPLAY_TYPE, 300);
  EXPECT_EQ(r.m_oGrossReportStruct.ulDisplayType, 44u);
  r.WriteGrossReport(REPORT_SOLO_DISPLAY_TYPE, 0xFFFFFF01);
  EXPECT_EQ(r.m_oGrossReportStruct.ulDisplayType, 1u);
}

TEST(SampleIntake, SumsAndErrorWordsAccumulate) {
  FakeClock clock;
  CMoxReport r;
  r.WriteGrossReport(REPORT_SOLO_AUDIO_ERROR, 0x01);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_ERROR, 0x04);
  // A sample of 0 adds no bits and clears none; the bits of the earlier samples stay.
  r.WriteGrossReport(REPORT_SOLO_AUDIO_ERROR, 0);
  EXPECT_EQ(r.m_ulAudioErrFlags, 0x05u);
  // The value only picks a counter: the 5 adds one to ulV_ReSendYes, not five, and the two zeros
  // go to ulV_ReSendNo.
  for (unsigned long v : {0ul, 5ul, 0ul}) {
    r.WriteGrossReport(REPORT_SOLO_VIDEO_RESEND, v);
  }
  EXPECT_EQ(r.m_oNeedTempData.ulV_ReSendNo, 2u);
  EXPECT_EQ(r.m_oNeedTempData.ulV_ReSendYes, 1u);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_SEND, 0xFFFFFFFF);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_SEND, 2);
  EXPECT_EQ(r.m_oNeedTempData.ulA_ByteSend, 1u);  // wraps modulo 2^32
  // The arrival of the sample sets the flag; its value, here 0, plays no part.
  r.WriteGrossReport(REPORT_SOLO_OP_CAP_DISABLED, 0);
  EXPECT_EQ(r.m_oNeedTempData.ucV_OpCapIsDisable, 1);
  // The latest value replaces the one before it and no maximum is taken at intake, so the smaller
  // 300 takes the place of 900.
  r.WriteGrossReport(REPORT_SOLO_VIDEO_MAX_GAP_TIME, 900);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_MAX_GAP_TIME, 300);
  EXPECT_EQ(r.m_oNeedTempData.ulV_MaxGapTime, 300u);
}

TEST(SampleIntake, OneShotsActOnceUntilRearmed) {
  FakeClock clock(kStart);
  CMoxReport r;
  clock.SetTicks(1100);
  // These arrive before any common start, so their times count from the construction at 1000: 1100
  // - 1000 = 100.
  r.WriteGrossReport(REPORT_SOLO_AUDIO_CONNECTED, 0);
  r.WriteGrossReport(REPORT_SOLO_OP_VIDEO_OK, 0);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_PACKETS_RECV, 0);
  r.WriteGrossReport(REPORT_SOLO_MEDIA_ERROR_CODE, 0);
  clock.SetTicks(1300);
  // A late common start moves the start, but no time already stored.
  r.WriteGrossReport(REPORT_SOLO_COMMON_START, 0);
  // The second round has to leave every stored time alone. Were a one-shot to act again, its time
  // would no longer be 100.
  clock.SetTicks(1700);
  r.WriteGrossReport(REPORT_SOLO_COMMON_START, 0);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_CONNECTED, 0);
  r.WriteGrossReport(REPORT_SOLO_OP_VIDEO_OK, 0);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_PACKETS_RECV, 10);
  r.WriteGrossReport(REPORT_SOLO_MEDIA_ERROR_CODE, 7);

  // These are references to the live members, so the checks after InitNeedTempData below read the
  // new state through them.
  const auto& temp = r.m_oNeedTempData;
  const auto& gross = r.m_oGrossReportStruct;
  EXPECT_EQ(temp.ulC_StartTime, 1300u);
  EXPECT_EQ(temp.ulA_StartTime, 1100u);
  EXPECT_EQ(temp.ulA_LastByteRateTimeRecv, 1100u);
  EXPECT_EQ(temp.ulA_LastByteRateTimeSend, kStart);
  EXPECT_EQ(gross.ulAudioConnectTime, 100u);
  EXPECT_EQ(temp.ulV_StartTime, 1100u);
  EXPECT_EQ(gross.ulOpVideoOkTime, 100u);
  EXPECT_EQ(gross.ulOpPktOkTime, 100u);
  EXPECT_EQ(temp.ulV_PacketsRecv, 10u);   // the addition goes on
  EXPECT_EQ(gross.ulMediaErrorCode, 0u);  // the first code, 0, took the guard

  // InitNeedTempData re-arms the four in the working record, not the media
  // error code's.
  clock.SetTicks(5000);
  // The working record starts again at tick 5000 with its flags clear. The three events at 5250
  // therefore store 250 over the old 100, and the common start comes last so that they are counted
  // from 5000.
  r.InitNeedTempData();
  clock.SetTicks(5250);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_CONNECTED, 0);
  r.WriteGrossReport(REPORT_SOLO_OP_VIDEO_OK, 0);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_PACKETS_RECV, 3);
  r.WriteGrossReport(REPORT_SOLO_MEDIA_ERROR_CODE, 9);
  r.WriteGrossReport(REPORT_SOLO_COMMON_START, 0);
  EXPECT_EQ(temp.ulC_StartTime, 5250u);
  EXPECT_EQ(gross.ulAudioConnectTime, 250u);
  EXPECT_EQ(gross.ulOpVideoOkTime, 250u);
  EXPECT_EQ(gross.ulOpPktOkTime, 250u);
  // The reset cleared the earlier 10, so the count is 3 and not 13.
  EXPECT_EQ(temp.ulV_PacketsRecv, 3u);
  EXPECT_EQ(gross.ulMediaErrorCode, 0u);
}

TEST(SampleIntake, OneShotTimesSurviveTheTickCounterWrap) {
  FakeClock clock(0xFFFFFF00u);  // 256 ticks before the wrap
  CMoxReport r;
  // Unsigned subtraction carries the time across the wrap: 256 ticks up to it and 256 after it
  // make 512.
  clock.SetTicks(256);
  r.WriteGrossReport(REPORT_SOLO_OP_VIDEO_OK, 0);
  EXPECT_EQ(r.m_oGrossReportStruct.ulOpVideoOkTime, 512u);
}

TEST(SampleIntake, TypeIsCheckedBeforeTheReportingSwitch) {
  FakeClock clock;
  struct Case {
    const char* name;
    std::function<void(CMoxReport&)> setUp;
  };
  const Case states[] = {
      {"collecting", [](CMoxReport&) {}},
      {"SetReport(0)", [](CMoxReport& r) { r.SetReport(0); }},
      {"SetReport(2)", [](CMoxReport& r) { r.SetReport(2); }},
      {"SetReport(-1)", [](CMoxReport& r) { r.SetReport(-1); }},
      {"time over", [](CMoxReport& r) { r.m_bReportTimeOver = 1; }},
  };
  for (const Case& state : states) {
    // 53 is the first number past the last type; the negative ones check the lower bound.
    for (const int32_t bad : {-1, 53, INT32_MAX, INT32_MIN}) {
      SCOPED_TRACE(std::string(state.name) + ", type " + std::to_string(bad));
      CMoxReport r;
      state.setUp(r);
      // Copied after setUp, so the expected state has the same switch settings. Even a refused
      // type sets m_bReportWritten, and nothing else may change.
      CMoxReport expected(r);
      expected.m_bReportWritten = 1;
      ::testing::internal::CaptureStdout();
      // The result is kept and checked once the capture has ended, so that a failure message is
      // not swallowed by the captured output.
      const int result = r.WriteGrossReport(Type(bad), 5);
      EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                "Please send a ReportSoloType to WriteGrossReport!\n");
      EXPECT_EQ(result, 0);
      EXPECT_EQ(StateBytes(r), StateBytes(expected));
    }
  }
}

TEST(SampleIntake, ReportingOffTakesNothingSilently) {
  FakeClock clock;
  struct Case {
    const char* name;
    std::function<void(CMoxReport&)> setUp;
  };
  // Only a switch of exactly 1 collects, so 2 and -1 are off just like 0. The time-over flag stops
  // the intake at any non-zero value, such as -3.
  const Case states[] = {
      {"SetReport(0)", [](CMoxReport& r) { r.SetReport(0); }},
      {"SetReport(2)", [](CMoxReport& r) { r.SetReport(2); }},
      {"SetReport(-1)", [](CMoxReport& r) { r.SetReport(-1); }},
      {"time over", [](CMoxReport& r) { r.m_bReportTimeOver = -3; }},
  };
  for (const Case& state : states) {
    for (int32_t type = 0; type < 53; ++type) {
      SCOPED_TRACE(std::string(state.name) + ", type " + std::to_string(type));
      CMoxReport r;
      state.setUp(r);
      CMoxReport expected(r);
      expected.m_bReportWritten = 1;
      ::testing::internal::CaptureStdout();
      const int result = r.WriteGrossReport(Type(type), 77);
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
      // A dropped sample still returns 1, so a caller can't tell from the result whether the value
      // was stored. Only a bad type gives 0.
      EXPECT_EQ(result, 1);
      EXPECT_EQ(StateBytes(r), StateBytes(expected));
    }
  }
}

TEST(SampleIntake, SetReportOneSwitchesTheIntakeBackOn) {
  FakeClock clock;
  CMoxReport r;
  r.SetReport(0);
  // A sample sent while the switch is off is lost, not held back: the width stays 0 until it is
  // sent again.
  r.WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 320);
  EXPECT_EQ(r.m_oGrossReportStruct.ulWidth, 0u);
  r.SetReport(1);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 320);
  EXPECT_EQ(r.m_oGrossReportStruct.ulWidth, 320u);
}

TEST(SampleIntake, WideValuesKeepTheirLow32Bits) {
  if (sizeof(unsigned long) < 8) {
    GTEST_SKIP() << "unsigned long is 32 bits wide here";
  }
  FakeClock clock;
  CMoxReport r;
  // The skip above acts at run time, so this line must compile on every platform. Shifting a
  // uint64_t keeps the shift valid where unsigned long has just 32 bits.
  const auto high =
      static_cast<unsigned long>(uint64_t{1} << 32);  // 0 where 32 bits wide
  r.WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, high | 640);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_RECV, high | 10);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_RECV, high | 5);
  // The high bits must go before the value is compared with the bounds, or it would exceed 30 and
  // count in bucket 4. Likewise the resend sample below would count as non-zero.
  r.WriteGrossReport(REPORT_SOLO_AUDIO_SEND_LOSS, high | 3);  // bucket 1, not 4
  r.WriteGrossReport(REPORT_SOLO_VIDEO_RESEND, high);         // a zero sample
  EXPECT_EQ(r.m_oGrossReportStruct.ulWidth, 640u);
  EXPECT_EQ(r.m_oNeedTempData.ulA_ByteRecv, 15u);
  EXPECT_EQ(r.m_oNeedTempData.ulA_SendLossNum1, 1u);
  EXPECT_EQ(r.m_oAudioQuality.ulCurAudioSendLoss, 3u);
  EXPECT_EQ(r.m_oNeedTempData.ulV_ReSendNo, 1u);
}

}  // namespace
