// Loads and unloads MoxTrace.dll CYCLES times (the first argument; 200 in
// CI, 1000 for the full check: `scripts/wine-run unload_host.exe 1000` in
// the build's tests/windows/bin/unload), each time opening a log as
// MoxTraceCfg.ini beside this host says, writing records and closing it.
// With "queued" after it the module is queued: each load's writer thread
// ends after the close, and its reference on the DLL with it, before the
// next load.
// After a few cycles to settle, the process's handles and committed private
// memory must stay flat to the end: within 1 % and 64 KiB. Wine counts no
// handles for GetProcessHandleCount, so the handle table is walked; the
// memory is the sum of the committed private regions.
#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

#include "MoxTrace.h"
#include "windows/ProcessThreads.h"

namespace {

using moxtrace::test::ThreadIds;

using OpenFunction = int(__cdecl*)(int);
using LogFunction = int(__cdecl*)(int, int, const char*, ...);
using KeyFunction = int(__cdecl*)(const unsigned char*);

unsigned long HandleCount() {
  unsigned long count = 0;
  for (std::uintptr_t value = 4; value < 65536; value += 4) {
    DWORD flags = 0;
    count += ::GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags) ? 1u : 0u;
  }
  return count;
}

unsigned long PrivateBytes() {
  unsigned long total = 0;
  MEMORY_BASIC_INFORMATION region{};
  for (const char* at = nullptr;
       ::VirtualQuery(at, &region, sizeof region) == sizeof region &&
       reinterpret_cast<std::uintptr_t>(at) < 0x7FFF0000u;
       at = static_cast<const char*>(region.BaseAddress) + region.RegionSize) {
    if (region.State == MEM_COMMIT && region.Type == MEM_PRIVATE) {
      total += static_cast<unsigned long>(region.RegionSize);
    }
  }
  return total;
}

// One load: the key, an open, records, the close, the unload; and the end
// of the threads the load started and that still run (a queued module's
// writer, which lets the DLL go as it ends): then the DLL is gone.
bool Cycle(int n) {
  const std::set<DWORD> before = ThreadIds();
  HMODULE dll = ::LoadLibraryW(L"MoxTrace.dll");
  if (dll == nullptr) {
    return false;
  }
  auto setKey = reinterpret_cast<KeyFunction>(
      reinterpret_cast<void*>(::GetProcAddress(dll, "MoxSetLogKey")));
  auto open = reinterpret_cast<OpenFunction>(
      reinterpret_cast<void*>(::GetProcAddress(dll, "OpenMoxLogFile")));
  auto log = reinterpret_cast<LogFunction>(
      reinterpret_cast<void*>(::GetProcAddress(dll, "MoxLog")));
  auto close = reinterpret_cast<OpenFunction>(
      reinterpret_cast<void*>(::GetProcAddress(dll, "CloseMoxLogFile")));
  static const unsigned char kKey[16] = {1, 2,  3,  4,  5,  6,  7,  8,
                                         9, 10, 11, 12, 13, 14, 15, 16};
  bool ok = setKey != nullptr && open != nullptr && log != nullptr && close != nullptr &&
            setKey(kKey) == 1 && open(AUDIO_MAIN_MODULE) == 0;
  for (int i = 0; ok && i < 4; ++i) {
    ok = log(AUDIO_MAIN_MODULE, TRACE_LEVEL_ERROR, "cycle %d record %d", n, i) == 1;
  }
  if (close != nullptr) {
    close(AUDIO_MAIN_MODULE);
  }
  ::FreeLibrary(dll);
  for (const DWORD id : ThreadIds()) {
    HANDLE thread =
        before.count(id) == 0 ? ::OpenThread(SYNCHRONIZE, FALSE, id) : nullptr;
    if (thread != nullptr) {
      ok = ok && ::WaitForSingleObject(thread, 20000) == WAIT_OBJECT_0;
      ::CloseHandle(thread);
    }
  }
  return ok && ::GetModuleHandleW(L"MoxTrace.dll") == nullptr;
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 200;
  const bool queued = argc > 2 && std::strcmp(argv[2], "queued") == 0;
  constexpr int kSettling = 10;
  {
    std::ofstream ini("MoxTraceCfg.ini", std::ios::binary | std::ios::trunc);
    ini << "[GLOBALINFO]\r\nTraceFileRoot=.\\\r\n[AUDIO_MAIN_MODULE]\r\ntracemode="
           "open\r\n"
           "tracefilename=unload.log\r\ntracemaxsize=1\r\n"
        << (queued ? "tracequeue=4\r\n" : "");
  }
  unsigned long handles = 0;
  unsigned long bytes = 0;
  for (int n = 0; n < cycles; ++n) {
    if (n == kSettling) {
      handles = HandleCount();
      bytes = PrivateBytes();
    }
    if (!Cycle(n)) {
      std::printf("FAILED: cycle %d did not open, write, close and unload\n", n);
      return 1;
    }
  }
  const unsigned long endHandles = HandleCount();
  const unsigned long endBytes = PrivateBytes();
  std::printf("after %d cycles: handles %lu -> %lu, private bytes %lu -> %lu\n", cycles,
              handles, endHandles, bytes, endBytes);
  const bool flat = endHandles <= handles + handles / 100 && endBytes <= bytes + 65536;
  std::printf("%s\n", flat ? "[  PASSED  ] flat" : "FAILED: grew");
  std::remove("MoxTraceCfg.ini");
  return flat ? 0 : 1;
}
