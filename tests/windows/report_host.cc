// A host of CMoxReport, built twice from this source: by clang in Microsoft
// mode, freestanding and linked against MoxTrace.lib, as a host built with
// Microsoft's compiler uses the DLL; and by MinGW g++ against
// libMoxTrace.dll.a. Each check prints one line, "name: value"; lines that
// begin with "msvc " come from the Microsoft build only (its constructors'
// result, the vftable's slot 0 and the type descriptor's name). The interop
// test compares every other line of the two builds. The exit status is the
// number of checks whose value was not the expected one.
#if defined(_MSC_VER)
#include "windows/msvc/FreestandingRuntime.h"
#else
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <typeinfo>
#endif

#include "MoxTrace.h"

namespace {

int failures = 0;

void Check(const char* name, unsigned long value, unsigned long expected) {
  printf("%s: %lu\n", name, value);
  if (value != expected) {
    printf("FAILED %s: expected %lu\n", name, expected);
    ++failures;
  }
}

void PrintRecord(const char* name, const void* record, size_t size) {
  printf("record %s ", name);
  const auto* bytes = static_cast<const unsigned char*>(record);
  for (size_t i = 0; i < size; ++i) {
    printf("%02x", bytes[i]);
  }
  printf("\n");
}

// A host class of its own on top of the library's.
class HostReport : public CMoxReport {
 public:
  explicit HostReport(int* destroyed) : destroyed_(destroyed) {}
  HostReport(const HostReport&) = delete;
  HostReport& operator=(const HostReport&) = delete;
  ~HostReport() override { ++*destroyed_; }

 private:
  int* destroyed_;
};

// Room for a report at its declared size, then a guard that nothing of the
// library may write.
constexpr size_t kDeclaredSize = 844;
constexpr size_t kGuardSize = 16;
constexpr unsigned char kGuardByte = 0xA5;
alignas(8) unsigned char gStorage[2][kDeclaredSize + kGuardSize];

unsigned long GuardIntact(const unsigned char* storage) {
  for (size_t i = kDeclaredSize; i < kDeclaredSize + kGuardSize; ++i) {
    if (storage[i] != kGuardByte) {
      return 0;
    }
  }
  return 1;
}

void CheckLayout() {
  Check("sizeof CMoxReport", sizeof(CMoxReport), kDeclaredSize);
  Check("sizeof _NewGrossReportStruct", sizeof(_NewGrossReportStruct), 212);
  Check("sizeof _NeedTempDataStruct", sizeof(_NeedTempDataStruct), 532);
  CMoxReport probe;
  const auto* base = reinterpret_cast<const unsigned char*>(&probe);
  Check("offset m_oGrossReportStruct",
        static_cast<unsigned long>(
            reinterpret_cast<const unsigned char*>(&probe.m_oGrossReportStruct) - base),
        0x58);
  Check("offset m_bMediaErrorSet",
        static_cast<unsigned long>(
            reinterpret_cast<const unsigned char*>(&probe.m_bMediaErrorSet) - base),
        0x348);
}

// Construction, the resets, copying and assignment stay inside the declared
// size; the destructor is called explicitly, as a host with its own storage
// does.
void CheckDeclaredSizeIsEnough() {
  memset(gStorage, kGuardByte, sizeof gStorage);
  CMoxReport* made = new (gStorage[0]) CMoxReport();
  made->WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 320);
  made->InitNeedTempData();
  made->InitGrossReport();
  CMoxReport* copy = new (gStorage[1]) CMoxReport(*made);
  *copy = *made;
  Check("guard after constructor, resets", GuardIntact(gStorage[0]), 1);
  Check("guard after copy, assignment", GuardIntact(gStorage[1]), 1);
  copy->~CMoxReport();
  made->~CMoxReport();
  Check("guard after destructor", GuardIntact(gStorage[0]) & GuardIntact(gStorage[1]), 1);
}

void Feed(CMoxReport& r) {
  const struct {
    _ReportSoloType type;
    unsigned long value;
  } samples[] = {
      {REPORT_SOLO_HARDWARE_ABILITY, 7},     {REPORT_SOLO_CPU_FREQ, 30},
      {REPORT_SOLO_AUDIO_SEND_LOSS, 2},      {REPORT_SOLO_AUDIO_SEND_LOSS, 12},
      {REPORT_SOLO_AUDIO_SEND_LOSS, 40},     {REPORT_SOLO_AUDIO_SEND_JITTER, 35},
      {REPORT_SOLO_AUDIO_FEC, 50},           {REPORT_SOLO_AUDIO_BIT_RATE, 64000},
      {REPORT_SOLO_CPU_USAGE, 14},           {REPORT_SOLO_CPU_USAGE, 15},
      {REPORT_SOLO_CPU_USAGE, 55},           {REPORT_SOLO_VIDEO_WIDTH, 640},
      {REPORT_SOLO_VIDEO_HEIGHT, 480},       {REPORT_SOLO_VIDEO_SEND_FPS, 0},
      {REPORT_SOLO_VIDEO_SEND_FPS, 25},      {REPORT_SOLO_VIDEO_RECV_LOSS, 5},
      {REPORT_SOLO_VIDEO_PACKETS_SEND, 100}, {REPORT_SOLO_VIDEO_BYTES_SEND, 50000},
      {REPORT_SOLO_VIDEO_ERROR, 0x41},       {REPORT_SOLO_OP_CAP_DISABLED, 0},
      {REPORT_SOLO_MEDIA_ERROR_CODE, 9},     {REPORT_SOLO_MEDIA_ERROR_CODE, 10},
      {REPORT_SOLO_VIDEO_ITEM8, 3},          {REPORT_SOLO_VIDEO_MAX_GAP_TIME, 900},
  };
  for (const auto& sample : samples) {
    r.WriteGrossReport(sample.type, sample.value);
  }
  r.WriteGrossReport(REPORT_PKT_RTP_SEND, 5);
  r.WriteGrossReport(REPORT_PKT_RTCP_RECV_EFFECT, 2);
}

// A report on the stack through a whole call: samples, refused types (the
// library prints its messages), both snapshots, the gross report once and
// the dump. Times and byte rates, which follow the clock, are left out.
void CheckCallOnTheStack() {
  CMoxReport r;
  Check("dump before the hand-over", static_cast<unsigned long>(r.OutputMember()), 0);
  Feed(r);
  Check(
      "sample type 53",
      static_cast<unsigned long>(r.WriteGrossReport(static_cast<_ReportSoloType>(53), 1)),
      0);
  Check("packet type 7", static_cast<unsigned long>(r.WriteGrossReport(7ul, 1ul)), 0);
  _tag_MOXAudioQuality_ audio;
  _tag_MOXVideoQuality_ video;
  Check("audio snapshot", r.GetAudioQualityInfo(&audio), 0);
  Check("video snapshot", r.GetVideoQualityInfo(&video), 0);
  Check("audio snapshot of null", r.GetAudioQualityInfo(nullptr), 0x80004005ul);
  PrintRecord("audio", &audio, sizeof audio);
  PrintRecord("video", &video, sizeof video);
  Check("packets RTP sent", r.m_oNeedTempData.ulA_RTPPacketsSend, 5);

  _NewGrossReportStruct gross;
  memset(&gross, 0, sizeof gross);
  Check("gross report", static_cast<unsigned long>(r.GetGrossReport(&gross)), 1);
  PrintRecord("gross", &gross, sizeof gross);
  _NewGrossReportStruct second;
  memset(&second, 0x5A, sizeof second);
  Check("gross report again", static_cast<unsigned long>(r.GetGrossReport(&second)), 0);
  Check("second record untouched", second.ulWidth, 0x5A5A5A5Aul);
  Check("dump after the hand-over", static_cast<unsigned long>(r.OutputMember()), 2);
}

void CheckAudioComputation() {
  CMoxReport r;
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_RECV, 5000000);
  r.WriteGrossReport(REPORT_SOLO_AUDIO_BYTES_SEND, 1200);
  r.CalculateFinalReportAudio(600000);
  Check("byte rate received", r.m_oGrossReportStruct.ulAudioByteRateAvgRecv, 8333);
  Check("byte rate sent", r.m_oGrossReportStruct.ulAudioByteRateAvgSend, 2);
  r.m_bReportTimeOver = 1;
  r.CalculateFinalReportAudio(1000);
  Check("byte rate received, time over", r.m_oGrossReportStruct.ulAudioByteRateAvgRecv,
        5000000);
  r.SetReport(0);
  Check("reporting off", static_cast<unsigned long>(r.WriteGrossReport(7ul, 1ul)), 1);
}

void CheckCopiesOfAFinishedReport() {
  CMoxReport finished;
  _NewGrossReportStruct gross;
  finished.WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 10);
  finished.GetGrossReport(&gross);
  CMoxReport copy(finished);
  Check("copy of a finished report",
        static_cast<unsigned long>(copy.GetGrossReport(&gross)), 0);
  CMoxReport assigned;
  assigned = finished;
  Check("assigned a finished report",
        static_cast<unsigned long>(assigned.GetGrossReport(&gross)), 0);
}

// Each function keeps its frame under 4 KiB: the freestanding build has no
// stack probe.
void CheckCopiesAreIndependent() {
  CMoxReport early;
  early.WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 10);
  CMoxReport earlyCopy(early);
  earlyCopy.WriteGrossReport(REPORT_SOLO_VIDEO_HEIGHT, 20);
  Check("copy goes its own way", early.m_oGrossReportStruct.ulHeight, 0);
  Check("copy takes samples", earlyCopy.m_oGrossReportStruct.ulHeight, 20);
}

void CheckHeap() {
  CMoxReport* single = new CMoxReport;
  Check("new",
        static_cast<unsigned long>(single->WriteGrossReport(REPORT_SOLO_CPU_USAGE, 5)),
        1);
  delete single;

  CMoxReport* several = new CMoxReport[3];
  several[2].WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 77);
  Check("new[] element 2", several[2].m_oGrossReportStruct.ulWidth, 77);
  Check("new[] element 1", several[1].m_oGrossReportStruct.ulWidth, 0);
  delete[] several;

  int destroyed = 0;
  CMoxReport* derived = new HostReport(&destroyed);
  Check("derived takes samples",
        static_cast<unsigned long>(derived->WriteGrossReport(REPORT_SOLO_VIDEO_WIDTH, 5)),
        1);
  delete derived;
  Check("derived deleted through the base", static_cast<unsigned long>(destroyed), 1);
}

void CheckTypeInformation() {
  int destroyed = 0;
  CMoxReport* plain = new CMoxReport;
  CMoxReport* derived = new HostReport(&destroyed);
  Check("typeid of a report", typeid(*plain) == typeid(CMoxReport) ? 1 : 0, 1);
  Check("typeid of a derived report", typeid(*derived) == typeid(HostReport) ? 1 : 0, 1);
  Check("typeid of a derived report is not the base's",
        typeid(*derived) == typeid(CMoxReport) ? 1 : 0, 0);
  Check("dynamic_cast to the derived class",
        dynamic_cast<HostReport*>(derived) == derived ? 1 : 0, 1);
  Check("dynamic_cast of a report to the derived class",
        dynamic_cast<HostReport*>(plain) == nullptr ? 1 : 0, 1);
  Check("dynamic_cast to void", dynamic_cast<void*>(plain) == plain ? 1 : 0, 1);
#if defined(_MSC_VER)
  Check("msvc type name",
        strcmp(typeid(*plain).raw_name(), ".?AVCMoxReport@@") == 0 ? 1 : 0, 1);
#endif
  delete derived;
  delete plain;
}

#if defined(_MSC_VER)
}  // namespace

// The Microsoft entry points by their exported names, to see what they
// return and what they put into the object.
extern "C" {
__declspec(dllimport) void* __thiscall MsvcConstructor(void* self) __asm__(
    "??0CMoxReport@@QAE@XZ");
__declspec(dllimport) void* __thiscall MsvcCopyConstructor(
    void* self, const CMoxReport* other) __asm__("??0CMoxReport@@QAE@ABV0@@Z");
__declspec(dllimport) extern const
    void* const MsvcVftable[] __asm__("??_7CMoxReport@@6B@");

// The type descriptors of this program's own classes point at the vftable
// of type_info, which lies in the C runtime of a Microsoft-built program.
// This one has none, and typeid never reads it.
extern const void* const HostTypeInfoVftable[1] __asm__("??_7type_info@@6B@") = {nullptr};
}

namespace {

using DeletingDestructor = void*(__thiscall*)(void* self, unsigned flags);

DeletingDestructor SlotZero(const void* report) {
  return *static_cast<const DeletingDestructor* const*>(report)[0];
}

void CheckMicrosoftEntryPoints() {
  CMoxReport* made = new (gStorage[0]) CMoxReport();
  Check("msvc constructor returns this",
        MsvcConstructor(gStorage[1]) == gStorage[1] ? 1 : 0, 1);
  Check("msvc copy constructor returns this",
        MsvcCopyConstructor(gStorage[1], made) == gStorage[1] ? 1 : 0, 1);
  Check("msvc vtable pointer is the exported vftable",
        *static_cast<const void* const*>(static_cast<const void*>(gStorage[1])) ==
                MsvcVftable
            ? 1
            : 0,
        1);

  // Flags 0: destroy only; the storage is the host's.
  Check("msvc slot 0, flags 0", SlotZero(made)(made, 0) == made ? 1 : 0, 1);
  // Flags 1: destroy and free, with msvcrt.dll's free.
  CMoxReport* single = new CMoxReport;
  Check("msvc slot 0, flags 1", SlotZero(single)(single, 1) == single ? 1 : 0, 1);
  // Flags 3: an array from new[], its count in the word before it.
  CMoxReport* several = new CMoxReport[3];
  void* const block = reinterpret_cast<unsigned char*>(several) - sizeof(size_t);
  Check("msvc slot 0, flags 3", SlotZero(several)(several, 3) == block ? 1 : 0, 1);
}
#endif

int RunChecks() {
  // The interop test's key, for the dump.
  const unsigned char key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  MoxSetLogKey(key);
  CheckLayout();
  CheckDeclaredSizeIsEnough();
  CheckCallOnTheStack();
  CheckAudioComputation();
  CheckCopiesOfAFinishedReport();
  CheckCopiesAreIndependent();
  CheckHeap();
  CheckTypeInformation();
#if defined(_MSC_VER)
  CheckMicrosoftEntryPoints();
#endif
  if (failures == 0) {
    printf("[  PASSED  ] done\n");
  }
  return failures;
}

}  // namespace

#if defined(_MSC_VER)
// The entry point of a program without a C runtime start-up: exit flushes
// standard output.
extern "C" void __cdecl HostMain() { exit(RunChecks()); }
#else
int main() { return RunChecks(); }
#endif
