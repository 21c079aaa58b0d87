// WriteGrossReport(unsigned long, unsigned long): the eight audio packet
// counters, the six accepted kinds and the order of the two tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "MoxTrace.h"
#include "ReportTestSupport.h"

namespace {

using moxtrace::testing::FakeClock;
using moxtrace::testing::StateBytes;

// The eight counters in their documented order.
struct Counters {
  uint32_t recv, rtcpRecv, rtpRecv, effectRtcpRecv, effectRtpRecv, send, rtcpSend,
      rtpSend;
  bool operator==(const Counters& o) const {
    return recv == o.recv && rtcpRecv == o.rtcpRecv && rtpRecv == o.rtpRecv &&
           effectRtcpRecv == o.effectRtcpRecv && effectRtpRecv == o.effectRtpRecv &&
           send == o.send && rtcpSend == o.rtcpSend && rtpSend == o.rtpSend;
  }
};

// The order of this list must match the fields of Counters, as the braces assign by position and a
// swap would still compile.
Counters Read(const CMoxReport& r) {
  const auto& t = r.m_oNeedTempData;
  return {t.ulA_PacketsRecv,           t.ulA_RTCPPacketsRecv,      t.ulA_RTPPacketsRecv,
          t.ulA_EffectRTCPPacketsRecv, t.ulA_EffectRTPPacketsRecv, t.ulA_PacketsSend,
          t.ulA_RTCPPacketsSend,       t.ulA_RTPPacketsSend};
}

// GoogleTest finds this by argument-dependent lookup and uses it to print both sides of a failed
// comparison; without it the values would appear as raw bytes. It has to stay in the namespace of
// Counters.
void PrintTo(const Counters& c, std::ostream* os) {
  *os << c.recv << ' ' << c.rtcpRecv << ' ' << c.rtpRecv << ' ' << c.effectRtcpRecv << ' '
      << c.effectRtpRecv << ' ' << c.send << ' ' << c.rtcpSend << ' ' << c.rtpSend;
}

TEST(PacketCounters, EachKindRaisesItsCounters) {
  const struct {
    unsigned long type;
    Counters expected;  // after a count of 2 on new counters
  } cases[] = {
      {REPORT_PKT_RTCP_RECV, {2, 2, 0, 0, 0, 0, 0, 0}},
      {REPORT_PKT_RTP_RECV, {2, 0, 2, 0, 0, 0, 0, 0}},
      {REPORT_PKT_RTCP_RECV_EFFECT, {2, 2, 0, 2, 0, 0, 0, 0}},
      {REPORT_PKT_RTP_RECV_EFFECT, {2, 0, 2, 0, 2, 0, 0, 0}},
      {REPORT_PKT_RTCP_SEND, {0, 0, 0, 0, 0, 2, 2, 0}},
      {REPORT_PKT_RTP_SEND, {0, 0, 0, 0, 0, 2, 0, 2}},
  };
  FakeClock clock;
  for (const auto& c : cases) {
    SCOPED_TRACE("type " + std::to_string(c.type));
    CMoxReport r;
    // The expected state starts as a copy and gets only the changes the kind may cause, so
    // comparing the state bytes also catches a counter raised by mistake. An effect kind raises
    // three counters: the total, the one of its protocol and the effect one.
    CMoxReport expected(r);
    expected.m_bReportWritten = 1;
    expected.m_oNeedTempData.ulA_PacketsRecv = c.expected.recv;
    expected.m_oNeedTempData.ulA_RTCPPacketsRecv = c.expected.rtcpRecv;
    expected.m_oNeedTempData.ulA_RTPPacketsRecv = c.expected.rtpRecv;
    expected.m_oNeedTempData.ulA_EffectRTCPPacketsRecv = c.expected.effectRtcpRecv;
    expected.m_oNeedTempData.ulA_EffectRTPPacketsRecv = c.expected.effectRtpRecv;
    expected.m_oNeedTempData.ulA_PacketsSend = c.expected.send;
    expected.m_oNeedTempData.ulA_RTCPPacketsSend = c.expected.rtcpSend;
    expected.m_oNeedTempData.ulA_RTPPacketsSend = c.expected.rtpSend;
    EXPECT_EQ(r.WriteGrossReport(c.type, 2ul), 1);
    EXPECT_EQ(StateBytes(r), StateBytes(expected));
  }
}

TEST(PacketCounters, CountsAccumulateAndWrap) {
  FakeClock clock;
  CMoxReport r;
  r.WriteGrossReport(REPORT_PKT_RTCP_RECV, 1ul);
  r.WriteGrossReport(REPORT_PKT_RTCP_RECV_EFFECT, 1ul);
  // A count of 0 is accepted and adds nothing. The effect packet also counts as a plain RTCP one,
  // so 1 + 1 gives 2 in the total and the RTCP counter, but 1 in the effect counter.
  r.WriteGrossReport(REPORT_PKT_RTP_SEND, 0ul);
  EXPECT_EQ(Read(r), (Counters{2, 2, 0, 1, 0, 0, 0, 0}));

  // Wrapping one counter has no effect on the total, which is raised by itself, 0 + 1 = 1, and not
  // summed from its parts.
  r.m_oNeedTempData.ulA_RTPPacketsSend = UINT32_MAX;
  r.WriteGrossReport(REPORT_PKT_RTP_SEND, 1ul);
  EXPECT_EQ(r.m_oNeedTempData.ulA_RTPPacketsSend, 0u);
  EXPECT_EQ(r.m_oNeedTempData.ulA_PacketsSend, 1u);
}

TEST(PacketCounters, UnsupportedKindIsReportedWhileCollecting) {
  FakeClock clock;
  // Other combinations of the counters' bits are refused, not decoded.
  for (const unsigned long type :
       {0ul, 1ul, 2ul, 4ul, 7ul, 0x0Ful, 161ul, 0xFFFFFFFFul}) {
    SCOPED_TRACE("type " + std::to_string(type));
    CMoxReport r;
    CMoxReport expected(r);
    // A refused type still marks the report as written; that flag is the only change.
    expected.m_bReportWritten = 1;
    ::testing::internal::CaptureStdout();
    // The result is kept in a variable so that the capture ends before a failing check can print
    // to standard output.
    const int result = r.WriteGrossReport(type, 9ul);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "We do not support this type in WriteGrossReport!\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(StateBytes(r), StateBytes(expected));
  }
}

TEST(PacketCounters, ReportingOffIsCheckedBeforeTheType) {
  FakeClock clock;
  // 2 and -1 count as off just like 0. The last state leaves the reporting switch alone and ends
  // the time instead.
  const std::function<void(CMoxReport&)> states[] = {
      [](CMoxReport& r) { r.SetReport(0); },
      [](CMoxReport& r) { r.SetReport(2); },
      [](CMoxReport& r) { r.SetReport(-1); },
      [](CMoxReport& r) { r.m_bReportTimeOver = 1; },
  };
  for (const auto& setUp : states) {
    for (const unsigned long type :
         {REPORT_PKT_RTP_RECV, REPORT_PKT_RTCP_SEND, 7ul, 161ul}) {
      SCOPED_TRACE("type " + std::to_string(type));
      CMoxReport r;
      // The state is set before the copy is made, so the comparison covers only what the write
      // does. It sets m_bReportWritten and returns 1 for 7 and 161 as well, because the type is
      // not looked at while reporting is off.
      setUp(r);
      CMoxReport expected(r);
      expected.m_bReportWritten = 1;
      ::testing::internal::CaptureStdout();
      const int result = r.WriteGrossReport(type, 4ul);
      EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
      EXPECT_EQ(result, 1);
      EXPECT_EQ(StateBytes(r), StateBytes(expected));
    }
  }
}

TEST(PacketCounters, WideCountsKeepTheirLow32BitsAndWideTypesAreRefused) {
  if (sizeof(unsigned long) < 8) {
    GTEST_SKIP() << "unsigned long is 32 bits wide here";
  }
  FakeClock clock;
  CMoxReport r;
  // Shifting in 64 bits and then converting keeps this line valid where unsigned long is narrower,
  // since the body is compiled there even though the test skips.
  const auto high =
      static_cast<unsigned long>(uint64_t{1} << 32);  // 0 where 32 bits wide
  EXPECT_EQ(r.WriteGrossReport(REPORT_PKT_RTP_SEND, high | 5), 1);
  EXPECT_EQ(Read(r), (Counters{0, 0, 0, 0, 0, 5, 0, 5}));
  // The type is compared in full: 2^32 + 3 is no REPORT_PKT_RTCP_RECV.
  for (const unsigned long type :
       {high | REPORT_PKT_RTCP_RECV, high | REPORT_PKT_RTP_SEND}) {
    SCOPED_TRACE("type " + std::to_string(type));
    // m_bReportWritten needs no setting here, as the accepted write above has already set it.
    CMoxReport expected(r);
    ::testing::internal::CaptureStdout();
    const int result = r.WriteGrossReport(type, 1ul);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(),
              "We do not support this type in WriteGrossReport!\n");
    EXPECT_EQ(result, 0);
    EXPECT_EQ(StateBytes(r), StateBytes(expected));
  }
  // While reporting is off, such a type is taken silently, like any other.
  r.SetReport(0);
  ::testing::internal::CaptureStdout();
  EXPECT_EQ(r.WriteGrossReport(high | REPORT_PKT_RTCP_RECV, 1ul), 1);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

}  // namespace
