// A C++ host of the installed package: CMoxReport made by the library's own
// operator new and its constructor, the names a Microsoft-ABI host imports.
#if defined(_MSC_VER)
#include "windows/msvc/FreestandingRuntime.h"
#else
#include <cstdio>
#include <cstdlib>
#endif

#include <MoxTrace.h>

namespace {

int Run() {
  CMoxReport* report = new CMoxReport;
  report->WriteGrossReport(REPORT_SOLO_CPU_USAGE, 20);
  report->WriteGrossReport(REPORT_SOLO_VIDEO_PACKETS_SEND, 10);  // the video part runs
  report->WriteGrossReport(REPORT_PKT_RTP_SEND, 5ul);
  _NewGrossReportStruct gross{};
  const int first = report->GetGrossReport(&gross);
  const int second = report->GetGrossReport(&gross);
  delete report;
  const bool ok = first == 1 && second == 0 && gross.ulCPUUsageDetail == 0x00640000u &&
                  gross.ulVideoPacketsSend == 10;
  printf("%s\n", ok ? "C++ host: handed out once" : "C++ host: wrong");
  return ok ? 0 : 1;
}

}  // namespace

#if defined(_MSC_VER)
extern "C" void __cdecl HostMain() { exit(Run()); }
#else
int main() { return Run(); }
#endif
