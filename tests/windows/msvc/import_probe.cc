// Uses every member of CMoxReport, so that the object that clang makes of it
// in Microsoft mode imports each of them: `llvm-nm -u` on it lists the
// decorated names that a Microsoft-built host needs from MoxTrace.dll
// (scripts/msvc-import-names prints them).
#include "MoxTrace.h"

void UseEveryMember(CMoxReport* report, const CMoxReport& other, void* storage,
                    const std::nothrow_t& nothrow) {
  CMoxReport* made = new (storage) CMoxReport();
  CMoxReport* copy =
      new (static_cast<char*>(storage) + sizeof(CMoxReport)) CMoxReport(other);
  *made = *copy;
  report->InitGrossReport();
  report->InitNeedTempData();
  report->SetReport(1);
  _tag_MOXAudioQuality_ audio;
  _tag_MOXVideoQuality_ video;
  _NewGrossReportStruct gross;
  report->GetAudioQualityInfo(&audio);
  report->GetVideoQualityInfo(&video);
  report->WriteGrossReport(REPORT_SOLO_CPU_USAGE, 5);
  report->WriteGrossReport(REPORT_PKT_RTP_SEND, 5);
  report->GetGrossReport(&gross);
  report->CalculateFinalReportAudio(1000);
  report->CalculateFinalReportVideo();
  report->OutputMember();
  copy->CMoxReport::~CMoxReport();  // the destructor, called non-virtually
  // The class's own heap, alone and in arrays.
  delete new CMoxReport;
  delete[] new CMoxReport[2];
  CMoxReport::operator delete(new (nothrow) CMoxReport, nothrow);
  CMoxReport::operator delete[](new (nothrow) CMoxReport[2], nothrow);
  CMoxReport::operator delete[](new (storage) CMoxReport[1], storage);
}
