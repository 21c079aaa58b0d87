// The report object: a new report, the snapshots, copies and the two resets.
#include <gtest/gtest.h>

#include <cstring>

#include "MoxTrace.h"
#include "ReportTestSupport.h"

namespace {

using moxtrace::testing::Bytes;
using moxtrace::testing::FakeClock;
using moxtrace::testing::StateBytes;
using moxtrace::testing::Zeroed;

// A few samples that touch the snapshots, the error words, the working record
// and the gross report.
void Feed(CMoxReport& r) {
  r.WriteGrossReport(REPORT_SOLO_AUDIO_SEND_LOSS, 7);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_TIME_DELAY, 450);
  // The reset tests expect 0x21 here and 0x40 on the next line as literals, so a change to either
  // value has to be made there too.
  r.WriteGrossReport(REPORT_SOLO_AUDIO_ERROR, 0x21);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_ERROR, 0x40);
  // This takes the one-shot guard of the media error code. The InitGrossReport test needs it taken
  // before it sends a second code.
  r.WriteGrossReport(REPORT_SOLO_MEDIA_ERROR_CODE, 99);
  r.WriteGrossReport(REPORT_SOLO_COMMON_START, 0);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_RECV, 1234);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 640);
  r.WriteGrossReport(REPORT_PKT_RTP_SEND, 3);
}

TEST(ReportObject, NewReportIsCollectingWithOneStartTime) {
  FakeClock clock(4242);
  CMoxReport r;
  EXPECT_EQ(r.m_bUseReport, 1);
  EXPECT_EQ(r.m_bFinishReport, 0);
  EXPECT_EQ(r.m_bReportTimeOver, 0);
  EXPECT_EQ(r.m_bReportWritten, 0u);
  EXPECT_EQ(r.m_ulAudioErrFlags, 0u);
  EXPECT_EQ(r.m_ulVideoErrFlags, 0u);
  EXPECT_EQ(r.m_bMediaErrorSet, 0u);
  EXPECT_EQ(Bytes(r.m_oGrossReportStruct), Bytes(Zeroed<_NewGrossReportStruct>()));

  // Only the five start times may differ from zero. The whole record is compared, so a counter or
  // flag that starts out non-zero fails as well.
  auto expected = Zeroed<_NeedTempDataStruct>();
  expected.ulC_StartTime = expected.ulA_StartTime = expected.ulA_LastByteRateTimeRecv =
      expected.ulA_LastByteRateTimeSend = expected.ulV_StartTime = 4242;
  EXPECT_EQ(Bytes(r.m_oNeedTempData), Bytes(expected));

  _tag_MOXAudioQuality_ audio;
  _tag_MOXVideoQuality_ video;
  // Filling both structs with 0xAA first proves that the getters write them. A getter that
  // returned 0 but copied nothing would leave 0xAA behind instead of the expected zeros.
  std::memset(&audio, 0xAA, sizeof audio);
  std::memset(&video, 0xAA, sizeof video);
  EXPECT_EQ(r.GetAudioQualityInfo(&audio), 0u);
  EXPECT_EQ(r.GetVideoQualityInfo(&video), 0u);
  EXPECT_EQ(Bytes(audio), Bytes(Zeroed<_tag_MOXAudioQuality_>()));
  EXPECT_EQ(Bytes(video), Bytes(Zeroed<_tag_MOXVideoQuality_>()));
}

TEST(ReportObject, SnapshotGettersRefuseNullAndIgnoreFlags) {
  FakeClock clock;
  CMoxReport r;
  Feed(r);
  const auto before = StateBytes(r);
  EXPECT_EQ(r.GetAudioQualityInfo(nullptr), 0x80004005u);
  EXPECT_EQ(r.GetVideoQualityInfo(nullptr), 0x80004005u);
  // The same 32 bits read as a signed number: 0x80004005 is 2147500037, and less 2^32 that gives
  // -2147467259. A host that tests for a negative result therefore sees a failure.
  EXPECT_EQ(static_cast<int32_t>(r.GetAudioQualityInfo(nullptr)), -2147467259);
  EXPECT_EQ(StateBytes(r), before);

  // The getters look at no flag.
  r.SetReport(0);
  // SetReport(0) has already stopped the intake, and these two flags are set by hand. The samples
  // from Feed went in before that, so 7 and 450 must still come out.
  r.m_bFinishReport = 1;
  r.m_bReportTimeOver = 1;
  _tag_MOXAudioQuality_ audio{};
  _tag_MOXVideoQuality_ video{};
  EXPECT_EQ(r.GetAudioQualityInfo(&audio), 0u);
  EXPECT_EQ(r.GetVideoQualityInfo(&video), 0u);
  EXPECT_EQ(Bytes(audio), Bytes(r.m_oAudioQuality));
  EXPECT_EQ(Bytes(video), Bytes(r.m_oVideoQuality));
  EXPECT_EQ(audio.ulCurAudioSendLoss, 7u);
  EXPECT_EQ(video.ulCurVideoTimeDelay, 450u);
}

TEST(ReportObject, CopiesCarryTheWholeStateAndGoTheirOwnWay) {
  FakeClock clock;
  CMoxReport original;
  Feed(original);
  // The value 5 would show a copy that reduces the flag to 0 or 1, and a set finish flag one that
  // starts the copy afresh.
  original.m_bReportTimeOver = 5;
  original.m_bFinishReport = 1;

  CMoxReport copy(original);
  EXPECT_EQ(StateBytes(copy), StateBytes(original));
  CMoxReport assigned;
  assigned = original;
  EXPECT_EQ(StateBytes(assigned), StateBytes(original));

  // A fresh pair is needed here: the first report has its time-over flag set and would drop new
  // samples, so the check for independence would pass without proving anything. One write goes
  // each way, first into the copy, then into the source.
  CMoxReport a;
  Feed(a);
  CMoxReport b(a);
  const auto aBefore = StateBytes(a);
  b.WriteGrossReport(REPORT_SOLO_AUDIO_SEND_LOSS, 40);
  EXPECT_EQ(StateBytes(a), aBefore);
  const auto bBefore = StateBytes(b);
  a.WriteGrossReport(REPORT_SOLO_VIDEO_RESEND, 1);
  EXPECT_EQ(StateBytes(b), bBefore);
}

TEST(ReportObject, SelfAssignmentChangesNothing) {
  FakeClock clock;
  CMoxReport r;
  Feed(r);
  const auto before = StateBytes(r);
  // Assigning through a reference keeps compilers from warning about a plain self-assignment.
  CMoxReport& alias = r;
  r = alias;
  EXPECT_EQ(StateBytes(r), before);
}

TEST(ReportObject, InitNeedTempDataRearmsOnlyTheWorkingRecord) {
  FakeClock clock(100);
  CMoxReport r;
  Feed(r);
  // This must follow Feed, because any value but 1 stops the intake. With 3 stored, a reset that
  // put the switch back to 1 would be noticed below.
  r.SetReport(3);
  const auto audio = Bytes(r.m_oAudioQuality);
  const auto video = Bytes(r.m_oVideoQuality);
  const auto gross = Bytes(r.m_oGrossReportStruct);

  clock.SetTicks(9000);
  r.InitNeedTempData();
  auto expected = Zeroed<_NeedTempDataStruct>();
  expected.ulC_StartTime = expected.ulA_StartTime = expected.ulA_LastByteRateTimeRecv =
      expected.ulA_LastByteRateTimeSend = expected.ulV_StartTime = 9000;
  EXPECT_EQ(Bytes(r.m_oNeedTempData), Bytes(expected));
  EXPECT_EQ(Bytes(r.m_oAudioQuality), audio);
  EXPECT_EQ(Bytes(r.m_oVideoQuality), video);
  EXPECT_EQ(Bytes(r.m_oGrossReportStruct), gross);
  EXPECT_EQ(r.m_ulAudioErrFlags, 0x21u);
  EXPECT_EQ(r.m_ulVideoErrFlags, 0x40u);
  EXPECT_EQ(r.m_bMediaErrorSet, 1u);
  EXPECT_EQ(r.m_bUseReport, 3);
  EXPECT_EQ(r.m_bReportWritten, 1u);
}

TEST(ReportObject, InitGrossReportClearsOnlyTheGrossReportAndRearmsNoGuard) {
  FakeClock clock;
  CMoxReport r;
  Feed(r);
  const auto temp = Bytes(r.m_oNeedTempData);
  const auto audio = Bytes(r.m_oAudioQuality);
  r.InitGrossReport();
  EXPECT_EQ(Bytes(r.m_oGrossReportStruct), Bytes(Zeroed<_NewGrossReportStruct>()));
  EXPECT_EQ(Bytes(r.m_oNeedTempData), temp);
  EXPECT_EQ(Bytes(r.m_oAudioQuality), audio);
  EXPECT_EQ(r.m_ulAudioErrFlags, 0x21u);

  // The media error code was taken before: no later code gets in.
  r.WriteGrossReport(REPORT_SOLO_MEDIA_ERROR_CODE, 5);
  // Feed stored 99 and took the guard. InitGrossReport cleared the code to 0 but left the guard
  // taken, so the 5 is dropped and 0 stays.
  EXPECT_EQ(r.m_oGrossReportStruct.ulMediaErrorCode, 0u);
}

}  // namespace
