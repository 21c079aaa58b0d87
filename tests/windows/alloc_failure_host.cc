// A host that makes MoxTrace.dll's N-th allocation fail (N from the command
// line; 0 fails none) and then opens, writes and closes logs and finishes and
// dumps a report: every call must return one of its results, and nothing may
// end the process; with "exhausted" after N, every allocation from the N-th
// on fails, as when the heap has run out. It replaces the DLL's imports of malloc, calloc
// and realloc from msvcrt.dll, so that only the DLL's own allocations, its C++ runtime's
// included, are counted and failed. It prints how many allocations the DLL made, for the
// driver that runs it once for each.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "MoxTrace.h"

namespace {

using Malloc = void*(__cdecl*)(size_t);
using Calloc = void*(__cdecl*)(size_t, size_t);
using Realloc = void*(__cdecl*)(void*, size_t);

Malloc g_malloc = nullptr;
Calloc g_calloc = nullptr;
Realloc g_realloc = nullptr;
long g_failAt = 0;
bool g_failFromThenOn = false;  // every allocation from the N-th on fails
long g_calls = 0;
bool g_failed = false;

// True for a call that is to fail.
bool FailThisCall() {
  ++g_calls;
  if (g_calls == g_failAt || (g_failFromThenOn && g_failAt > 0 && g_calls > g_failAt)) {
    g_failed = true;
    return true;
  }
  return false;
}

void* __cdecl FailingMalloc(size_t size) {
  return FailThisCall() ? nullptr : g_malloc(size);
}
void* __cdecl FailingCalloc(size_t count, size_t size) {
  return FailThisCall() ? nullptr : g_calloc(count, size);
}
void* __cdecl FailingRealloc(void* block, size_t size) {
  return FailThisCall() ? nullptr : g_realloc(block, size);
}

// Points the DLL's import of `name` from msvcrt.dll at `hook`; the original.
void* Replace(HMODULE dll, const char* name, void* hook) {
  auto* base = reinterpret_cast<unsigned char*>(dll);
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const IMAGE_DATA_DIRECTORY& entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  for (const auto* d =
           reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + entry.VirtualAddress);
       d->Name != 0; ++d) {
    if (_stricmp(reinterpret_cast<const char*>(base + d->Name), "msvcrt.dll") != 0) {
      continue;
    }
    const auto* names =
        reinterpret_cast<const IMAGE_THUNK_DATA32*>(base + d->OriginalFirstThunk);
    auto* slots = reinterpret_cast<IMAGE_THUNK_DATA32*>(base + d->FirstThunk);
    for (; names->u1.AddressOfData != 0; ++names, ++slots) {
      if ((names->u1.Ordinal & IMAGE_ORDINAL_FLAG32) != 0) {
        continue;
      }
      const auto* byName =
          reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
      if (std::strcmp(reinterpret_cast<const char*>(byName->Name), name) != 0) {
        continue;
      }
      DWORD old = 0;
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE,
                     &old);
      void* original = reinterpret_cast<void*>(slots->u1.Function);
      slots->u1.Function = reinterpret_cast<DWORD>(hook);
      VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, old, &old);
      return original;
    }
  }
  return nullptr;
}

int failures = 0;

void Expect(const char* call, int result, int allowed1, int allowed2) {
  if (result != allowed1 && result != allowed2) {
    std::printf("FAILED %s gave %d\n", call, result);
    ++failures;
  }
}

// MoxTraceCfg.ini beside this program: the video coder's log and the
// report's dump, both into this program's directory.
bool WriteConfig() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string directory(path, n);
  directory.erase(directory.rfind('\\') + 1);
  std::ofstream config(directory + "MoxTraceCfg.ini", std::ios::binary | std::ios::trunc);
  config << "[GLOBALINFO]\r\nTraceFileRoot=" << directory
         << "\r\n[VIDEO_CODER_MODULE]\r\ntracemode=open\r\ntracefilename=coder.log\r\n"
            "[MOX_REPORT_MODULE]\r\ntracemode=open\r\ntracefilename=report.log\r\n"
            "tracelevel=1\r\n";
  return static_cast<bool>(config);
}

void RunCalls() {
  const unsigned char key[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                 0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};
  Expect("MoxSetLogKey", MoxSetLogKey(key), 1, 1);
  for (int round = 0; round < 2; ++round) {
    Expect("OpenMoxLogFile", OpenMoxLogFile(VIDEO_CODER_MODULE), 0, -1);
    Expect("OpenMoxLogFile again", OpenMoxLogFile(VIDEO_CODER_MODULE), 0, -1);
    for (int i = 0; i < 3; ++i) {
      Expect("MoxLog",
             MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "message %d: %s", i, "text"), 0,
             1);
    }
    MoxLogForFuncTrace(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "Function");
    Expect("CloseMoxLogFile", CloseMoxLogFile(VIDEO_CODER_MODULE), 1, 1);
  }

  CMoxReport report;
  report.WriteGrossReport(REPORT_SOLO_CPU_USAGE, 15);
  report.WriteGrossReport(REPORT_PKT_RTP_SEND, 5);
  _NewGrossReportStruct gross;
  Expect("GetGrossReport", report.GetGrossReport(&gross), 1, 1);
  Expect("OutputMember", report.OutputMember(), 2, 2);

  // The class's heap gives nullptr instead of throwing.
  CMoxReport* made = new CMoxReport;
  if (made != nullptr) {
    Expect("report on the library's heap",
           made->WriteGrossReport(REPORT_SOLO_CPU_USAGE, 1), 1, 1);
    delete made;
  }
}

}  // namespace

int main(int argc, char** argv) {
  g_failAt = argc > 1 ? std::atol(argv[1]) : 0;
  g_failFromThenOn = argc > 2 && std::strcmp(argv[2], "exhausted") == 0;
  if (!WriteConfig()) {
    std::printf("FAILED: cannot write MoxTraceCfg.ini\n");
    return 1;
  }
  HMODULE dll = GetModuleHandleA("MoxTrace.dll");
  if (dll == nullptr) {
    std::printf("FAILED: MoxTrace.dll is not loaded\n");
    return 1;
  }
  g_malloc = reinterpret_cast<Malloc>(
      Replace(dll, "malloc", reinterpret_cast<void*>(&FailingMalloc)));
  g_calloc = reinterpret_cast<Calloc>(
      Replace(dll, "calloc", reinterpret_cast<void*>(&FailingCalloc)));
  g_realloc = reinterpret_cast<Realloc>(
      Replace(dll, "realloc", reinterpret_cast<void*>(&FailingRealloc)));
  if (g_malloc == nullptr) {
    std::printf("FAILED: the DLL imports no malloc\n");
    return 1;
  }
  RunCalls();
  std::printf("allocations: %ld\n", g_calls);
  std::printf("allocation %ld%s failed: %s\n", g_failAt,
              g_failFromThenOn ? " and on" : "", g_failed ? "yes" : "no");
  if (failures == 0) {
    std::printf("[  PASSED  ] done\n");
  }
  return failures;
}
