// A host that uses the installed library through its one header.
#include <MoxTrace.h>

#include <cstdio>

int main() {
  CMoxReport report;
  report.WriteGrossReport(REPORT_SOLO_CPU_USAGE, 20);
  report.WriteGrossReport(REPORT_SOLO_VIDEO_PACKETS_SEND, 10);  // the video part runs
  report.WriteGrossReport(REPORT_PKT_RTP_SEND, 5ul);
  _NewGrossReportStruct gross{};
  const int first = report.GetGrossReport(&gross);
  const int second = report.GetGrossReport(&gross);
  const bool ok = first == 1 && second == 0 && gross.ulCPUUsageDetail == 0x00640000u &&
                  gross.ulVideoPacketsSend == 10;
  std::printf("%s\n", ok ? "handed out once" : "wrong");
  return ok ? 0 : 1;
}
