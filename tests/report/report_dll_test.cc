// The report as a host sees it: CMoxReport used through the shared library
// (MoxTrace.dll on Windows), with nothing but the public header.
#include <gtest/gtest.h>

#include <memory>

#include "MoxTrace.h"

namespace {

TEST(ReportThroughTheLibrary, HostBuildsCopiesAndRetrievesAReport) {
  auto report = std::make_unique<CMoxReport>();
  EXPECT_EQ(report->WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 640), 1);
  EXPECT_EQ(report->WriteGrossReport(REPORT_SOLO_AUDIO_SEND_LOSS, 12), 1);
  EXPECT_EQ(report->WriteGrossReport(REPORT_PKT_RTP_SEND, 5), 1);
  EXPECT_EQ(report->WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_SEND, 1000), 1);

  ::testing::internal::CaptureStdout();
  EXPECT_EQ(report->WriteGrossReport(static_cast<_ReportSoloType>(53), 1), 0);
  EXPECT_EQ(report->WriteGrossReport(0x07ul, 1), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "Please send a ReportSoloType to WriteGrossReport!\n"
            "We do not support this type in WriteGrossReport!\n");

  _tag_MOXAudioQuality_ audio{};
  EXPECT_EQ(report->GetAudioQualityInfo(&audio), 0u);
  EXPECT_EQ(audio.ulCurAudioSendLoss, 12u);
  _tag_MOXVideoQuality_ video{};
  EXPECT_EQ(report->GetVideoQualityInfo(nullptr), 0x80004005u);
  EXPECT_EQ(report->GetVideoQualityInfo(&video), 0u);

  CMoxReport copy(*report);
  CMoxReport assigned;
  assigned = copy;
  report.reset();  // through the virtual destructor

  _NewGrossReportStruct record{};
  EXPECT_EQ(assigned.GetGrossReport(&record), 1);
  EXPECT_EQ(record.ulWidth, 640u);
  EXPECT_EQ(record.ulAudioPacketsSend, 5u);
  EXPECT_EQ(record.ulAudioPacketLossRateSend, 0x00006400u);  // 12: bucket 3
  EXPECT_EQ(assigned.GetGrossReport(&record), 0);
  EXPECT_EQ(assigned.OutputMember(), 2);  // no log configured: nothing written
  EXPECT_EQ(copy.OutputMember(), 0);
}

}  // namespace
