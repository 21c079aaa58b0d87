// WriteGrossReport(unsigned long, unsigned long): audio packet counts by
// packet kind.
#include <cstdint>
#include <cstdio>

#include "MoxTrace.h"
#include "report/Histograms.h"
#include "report/IntakeGate.h"

namespace {

using moxtrace::report::TempRecord;

struct PacketKind {
  unsigned long type;
  // The two or three counters that a count of this kind raises.
  uint32_t TempRecord::*counters[3];
};

// Only these six values are accepted: the bits of a type name its counters,
// but other combinations of them are refused, not decoded.
constexpr PacketKind kPacketKinds[] = {
    {REPORT_PKT_RTCP_RECV,
     {&TempRecord::ulA_PacketsRecv, &TempRecord::ulA_RTCPPacketsRecv}},
    {REPORT_PKT_RTP_RECV,
     {&TempRecord::ulA_PacketsRecv, &TempRecord::ulA_RTPPacketsRecv}},
    {REPORT_PKT_RTCP_RECV_EFFECT,
     {&TempRecord::ulA_PacketsRecv, &TempRecord::ulA_RTCPPacketsRecv,
      &TempRecord::ulA_EffectRTCPPacketsRecv}},
    {REPORT_PKT_RTP_RECV_EFFECT,
     {&TempRecord::ulA_PacketsRecv, &TempRecord::ulA_RTPPacketsRecv,
      &TempRecord::ulA_EffectRTPPacketsRecv}},
    {REPORT_PKT_RTCP_SEND,
     {&TempRecord::ulA_PacketsSend, &TempRecord::ulA_RTCPPacketsSend}},
    {REPORT_PKT_RTP_SEND,
     {&TempRecord::ulA_PacketsSend, &TempRecord::ulA_RTPPacketsSend}},
};

}  // namespace

int CMoxReport::WriteGrossReport(unsigned long type, unsigned long count) {
  m_bReportWritten = 1;
  // Unlike the sample overload, the reporting switch comes first: while it is
  // off even an unsupported type is taken silently.
  if (moxtrace::report::IntakeClosed(*this)) {
    return 1;
  }
  // The type is compared in full: where unsigned long has 64 bits, a value
  // whose low 32 bits name a kind is still no such kind.
  for (const PacketKind& packetKind : kPacketKinds) {
    if (packetKind.type != type) {
      continue;
    }
    for (uint32_t TempRecord::*counter : packetKind.counters) {
      if (counter != nullptr) {
        m_oNeedTempData.*counter += static_cast<uint32_t>(count);
      }
    }
    return 1;
  }
  (void)std::fputs("We do not support this type in WriteGrossReport!\n", stdout);
  return 0;
}
