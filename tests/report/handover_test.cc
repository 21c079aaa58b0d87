// GetGrossReport: the steps of every call, the computation and the one-time
// hand-over of the gross report.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "MoxTrace.h"
#include "ReportTestSupport.h"

namespace {

using moxtrace::testing::Bytes;
using moxtrace::testing::FakeClock;
using moxtrace::testing::StateBytes;
using moxtrace::testing::Zeroed;

// A caller's record full of a byte no result holds, to see what is written.
_NewGrossReportStruct Scribbled() {
  _NewGrossReportStruct record;
  std::memset(&record, 0xAB, sizeof record);
  return record;
}

TEST(Handover, NewReportHandsOutZerosOnceOnly) {
  FakeClock clock;
  CMoxReport r;
  auto first = Scribbled();
  // Handing out returns 1 and sets m_bFinishReport; from then on a call returns 0 and leaves the
  // caller's record alone. A report with no samples is handed out too, as a record of zeros.
  EXPECT_EQ(r.GetGrossReport(&first), 1);
  EXPECT_EQ(Bytes(first), Bytes(Zeroed<_NewGrossReportStruct>()));
  EXPECT_EQ(r.m_bFinishReport, 1);

  auto second = Scribbled();
  EXPECT_EQ(r.GetGrossReport(&second), 0);
  EXPECT_EQ(Bytes(second), Bytes(Scribbled()));
}

TEST(Handover, NullRecordChangesNothingAndTheReportCanStillBeHandedOut) {
  FakeClock clock;
  CMoxReport r;
  // These writes give the steps of the call something to change: audio bytes for the computation,
  // and an error word whose 0x40 is due to be cleared. Unchanged state therefore shows that the
  // null test comes before those steps.
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_RECV, 100);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_ERROR, 0x41);
  r.WriteGrossReport(REPORT_SOLO_OP_CAP_DISABLED, 1);
  const auto before = StateBytes(r);
  EXPECT_EQ(r.GetGrossReport(nullptr), 0);
  EXPECT_EQ(StateBytes(r), before);

  _NewGrossReportStruct record{};
  EXPECT_EQ(r.GetGrossReport(&record), 1);
  EXPECT_EQ(record.ulAudioBytesRecv, 100u);
}

TEST(Handover, ComputesFromTheAccumulatedSamples) {
  FakeClock clock(0xFFFFFF00u);  // the audio start, 256 ticks before the wrap
  CMoxReport r;
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_RECV, 1024);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_SEND, 512);
  r.WriteGrossReport(REPORT_PKT_RTP_RECV, 7ul);
  r.WriteGrossReport(REPORT_PKT_RTCP_SEND, 3ul);
  // A video packet has to be counted, or the video computation would not run and the bit rate
  // samples below would stay out of the record.
  r.WriteGrossReport(REPORT_SOLO_VIDEO_PACKETS_SEND, 9);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_BYTES_RECV, 4000);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_BYTES_SEND, 5000);
  r.WriteGrossReport(REPORT_SOLO_INSIDE_VIDEO_SEND_BR, 100);
  r.WriteGrossReport(REPORT_SOLO_INSIDE_VIDEO_SEND_BR, 300);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_ERROR, 0x24);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 1280);
  // The unsigned 32-bit difference 256 - 0xFFFFFF00 is 512, so the wrap does not matter. The rates
  // follow as 1024 * 1000 / 512 = 2000 and 512 * 1000 / 512 = 1000.
  clock.SetTicks(256);  // 512 ms later, across the wrap

  _NewGrossReportStruct record{};
  ASSERT_EQ(r.GetGrossReport(&record), 1);
  EXPECT_EQ(record.ulAudioByteRateAvgRecv, 2000u);  // 1024 bytes in 512 ms
  EXPECT_EQ(record.ulAudioByteRateAvgSend, 1000u);
  EXPECT_EQ(record.ulAudioBytesRecv, 1024u);
  EXPECT_EQ(record.ulAudioBytesSend, 512u);
  EXPECT_EQ(record.ulAudioPacketsRecv, 7u);
  EXPECT_EQ(record.ulAudioPacketsSend, 3u);
  EXPECT_EQ(record.ulVideoPacketsSend, 9u);
  EXPECT_EQ(record.ulVideoBytesRecv, 4000u);
  EXPECT_EQ(record.ulVideoBytesSend, 5000u);
  EXPECT_EQ(record.ulInsideVideoSendBRDetail, 0x00320032u);  // 0, 50, 0, 50
  EXPECT_EQ(record.ulInsideVideoSendBRSamples, 2u);
  EXPECT_EQ(record.ulAudioErr, 0x24u);
  EXPECT_EQ(record.ulWidth, 1280u);
  EXPECT_EQ(Bytes(record), Bytes(r.m_oGrossReportStruct));
}

TEST(Handover, EachComputationRunsOnlyWithItsTraffic) {
  FakeClock clock;
  CMoxReport r;
  // Audio packets but no audio byte; video samples but no video packet.
  r.WriteGrossReport(REPORT_PKT_RTP_RECV, 4ul);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_SEND_LOSS, 1);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_SEND_FPS, 25);
  _NewGrossReportStruct record{};
  ASSERT_EQ(r.GetGrossReport(&record), 1);
  // Had the audio computation run, this would be 4. Packet totals reach the gross report only
  // through it, and audio bytes, not packets, switch it on. For video, a counted packet is the
  // switch.
  EXPECT_EQ(record.ulAudioPacketsRecv, 0u);
  EXPECT_EQ(record.ulAudioPacketLossRateSend, 0u);
  EXPECT_EQ(record.ulVideoSendFrameRateDetail, 0u);
  EXPECT_EQ(record.ulVideoSendFrameRateSamples, 0u);
}

TEST(Handover, DisabledFarEndCapabilitiesClearTheNo1stBit) {
  FakeClock clock;
  for (const bool disabled : {true, false}) {
    CMoxReport r;
    r.WriteGrossReport(REPORT_SOLO_VIDEO_ERROR, 0x41);
    if (disabled) {
      // Writing this kind is what disables, even with the value 0. The error word 0x41 then loses
      // its 0x40 and 0x01 is left, in the report's own flags as well as in the record.
      r.WriteGrossReport(REPORT_SOLO_OP_CAP_DISABLED, 0);
    }
    _NewGrossReportStruct record{};
    ASSERT_EQ(r.GetGrossReport(&record), 1);
    EXPECT_EQ(record.ulVideoErr, disabled ? 0x01u : 0x41u);
    EXPECT_EQ(r.m_ulVideoErrFlags, disabled ? 0x01u : 0x41u);
  }
}

TEST(Handover, MaxGapTimeTakesTheInsideSendSampleCountsPlace) {
  FakeClock clock;
  CMoxReport withGap;
  // Without video packets the video computation does not run, so the 900 found in this field is
  // put there by a separate step.
  withGap.WriteGrossReport(REPORT_SOLO_VIDEO_MAX_GAP_TIME, 900);  // no video packets
  _NewGrossReportStruct record{};
  ASSERT_EQ(withGap.GetGrossReport(&record), 1);
  EXPECT_EQ(record.ulInsideVideoSendBRSamples, 900u);

  CMoxReport noGap;
  // This one packet switches on the computation. No gap time was written, so the field keeps the
  // sample count 3, which also replaces the 900 still in record.
  noGap.WriteGrossReport(REPORT_SOLO_VIDEO_PACKETS_RECV, 1);
  for (int i = 0; i < 3; ++i) {
    noGap.WriteGrossReport(REPORT_SOLO_INSIDE_VIDEO_SEND_BR, 50);
  }
  ASSERT_EQ(noGap.GetGrossReport(&record), 1);
  EXPECT_EQ(record.ulInsideVideoSendBRSamples, 3u);
}

TEST(Handover, LaterCallsRefreshTotalsAndErrorWordsOnly) {
  FakeClock clock;
  CMoxReport r;
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_RECV, 10);
  _NewGrossReportStruct first{};
  ASSERT_EQ(r.GetGrossReport(&first), 1);

  // The intake goes on after the hand-over; nothing more reaches the host.
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_RECV, 5);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_BYTES_SEND, 6);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_ERROR, 0x40);
  r.WriteGrossReport(REPORT_SOLO_OP_CAP_DISABLED, 0);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_ERROR, 2);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_PACKETS_SEND, 8);
  const uint32_t rateBefore = r.m_oGrossReportStruct.ulAudioByteRateAvgRecv;
  auto second = Scribbled();
  EXPECT_EQ(r.GetGrossReport(&second), 0);
  EXPECT_EQ(Bytes(second), Bytes(Scribbled()));
  const auto& gross = r.m_oGrossReportStruct;
  // Totals and error words are refreshed even though the report is finished: 10 + 5 = 15. The 8
  // video packets stay in the working record, because the computation is left out from the second
  // call on.
  EXPECT_EQ(gross.ulAudioBytesRecv, 15u);
  EXPECT_EQ(gross.ulVideoBytesSend, 6u);
  EXPECT_EQ(gross.ulAudioErr, 2u);
  EXPECT_EQ(gross.ulVideoErr, 0u);          // 0x40 cleared again
  EXPECT_EQ(gross.ulVideoPacketsSend, 0u);  // no computation
  EXPECT_EQ(gross.ulAudioByteRateAvgRecv, rateBefore);
}

TEST(Handover, ReservedBytesAndTheDisplayTypesUpperBytesStayZero) {
  FakeClock clock;
  CMoxReport r;
  // The kinds 0 to 52 are written with 32 set bits each, so a value stored wider than its field
  // would spill into the bytes checked below.
  for (int32_t type = 0; type < 53; ++type) {
    r.WriteGrossReport(static_cast<_ReportSoloType>(type), 0xFFFFFFFF);
  }
  r.WriteGrossReport(REPORT_PKT_RTP_RECV, 1ul);
  _NewGrossReportStruct record{};
  ASSERT_EQ(r.GetGrossReport(&record), 1);
  const auto bytes = Bytes(record);
  // 0x49 to 0x4B are the upper bytes of ulDisplayType on a little-endian machine; the other
  // offsets are the reserved bytes.
  for (const size_t offset : {0x1Au, 0x1Bu, 0xABu, 0xC3u, 0x49u, 0x4Au, 0x4Bu}) {
    EXPECT_EQ(bytes[offset], 0) << "offset " << offset;
  }
  EXPECT_EQ(record.ulDisplayType, 0xFFu);
}

TEST(Handover, ReportingOffStillHandsOutWhatWasTaken) {
  FakeClock clock;
  CMoxReport r;
  r.WriteGrossReport(REPORT_SOLO_VIDEO_HEIGHT, 720);
  // Switching off refuses later writes, like the width, but neither drops the height already
  // stored nor blocks the hand-over.
  r.SetReport(0);
  r.WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 1280);
  _NewGrossReportStruct record{};
  EXPECT_EQ(r.GetGrossReport(&record), 1);
  EXPECT_EQ(record.ulHeight, 720u);
  EXPECT_EQ(record.ulWidth, 0u);
}

TEST(Handover, CopiesOfAFinishedReportAreFinished) {
  FakeClock clock;
  CMoxReport r;
  _NewGrossReportStruct record{};
  ASSERT_EQ(r.GetGrossReport(&record), 1);
  // Both ways of copying must carry m_bFinishReport along, or the copy would hand the same report
  // out a second time.
  CMoxReport copy(r);
  CMoxReport assigned;
  assigned = r;
  auto mine = Scribbled();
  EXPECT_EQ(copy.GetGrossReport(&mine), 0);
  EXPECT_EQ(assigned.GetGrossReport(&mine), 0);
  EXPECT_EQ(Bytes(mine), Bytes(Scribbled()));

  // A copy taken before the hand-over hands out its own report.
  CMoxReport early;
  early.WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 10);
  CMoxReport earlyCopy(early);
  ASSERT_EQ(early.GetGrossReport(&record), 1);
  // The copy keeps its own state: it still takes values after the other report is finished, on top
  // of the width it copied.
  earlyCopy.WriteGrossReport(REPORT_SOLO_VIDEO_HEIGHT, 20);
  ASSERT_EQ(earlyCopy.GetGrossReport(&record), 1);
  EXPECT_EQ(record.ulWidth, 10u);
  EXPECT_EQ(record.ulHeight, 20u);
}

// Deliberately: the class keeps no record of when the time ran out, so the
// rates of a report whose time is over cover the whole audio time until the
// hand-over, as while collecting.
TEST(Handover, TimeOverRatesCoverTheAudioTimeUntilTheHandover) {
  FakeClock clock(5000);
  CMoxReport r;
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_RECV, 30000);
  clock.SetTicks(8000);
  r.m_bReportTimeOver = 1;
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_RECV, 1);  // refused
  // 30000 * 1000 over 65000 - 5000 = 60000 ms gives 500. Counting only up to tick 8000 would mean
  // 3000 ms and a rate of 10000.
  clock.SetTicks(65000);
  _NewGrossReportStruct record{};
  ASSERT_EQ(r.GetGrossReport(&record), 1);
  EXPECT_EQ(record.ulAudioBytesRecv, 30000u);
  EXPECT_EQ(record.ulAudioByteRateAvgRecv, 500u);  // 30000 bytes over 60 s
}

}  // namespace
