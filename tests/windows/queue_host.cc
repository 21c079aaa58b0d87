// The host of the queued-mode tests: it loads MoxTrace.dll itself, so that it
// can let it go. The modules, their files and their queues come from the
// test's MoxTraceCfg.ini beside it. Thread t writes "q<t> <round> <i>" to
// module t % 2, i counting only the records MoxLog acknowledged, and stores
// each count in the file that MOXTRACE_TEST_ACKS names, where a kill leaves
// it. Modes:
//   queued  four threads write modules 0 and 1 until the process is killed;
//           the event MOXTRACE_TEST_READY names is set once they write.
//   exit    the same, and the main thread calls ExitProcess(7) while they do.
//   free    one thread writes 300 records to module 0, then FreeLibrary
//           without a close: the library must stay, held by its writer
//           thread, and the records reach the log at the exit (7).
//   unload  the same with a close before the FreeLibrary: the writer thread
//           ends, and the library with it (7).
//   clean   opens modules 0 and 1 and closes them (0).
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include "MoxTrace.h"
#include "windows/ProcessThreads.h"

namespace {

using moxtrace::test::ThreadIds;

using LogFunction = int(MOXTRACE_CALL*)(TRACE_MODULE, TRACE_LEVEL, const char*, ...);
using ModuleFunction = int(MOXTRACE_CALL*)(TRACE_MODULE);
using KeyFunction = int(MOXTRACE_CALL*)(const unsigned char*);

constexpr int kThreads = 4;
const unsigned char kKey[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

HMODULE g_library = nullptr;
LogFunction g_log = nullptr;
ModuleFunction g_open = nullptr;
ModuleFunction g_close = nullptr;
const char* g_round = "";
LONG volatile* g_acks = nullptr;  // kThreads counts, in the test's file

template <typename Function>
Function Find(const char* name) {
  return reinterpret_cast<Function>(
      reinterpret_cast<void*>(::GetProcAddress(g_library, name)));
}

bool Load() {
  g_library = ::LoadLibraryA("MoxTrace.dll");
  if (g_library == nullptr) {
    return false;
  }
  g_log = Find<LogFunction>("MoxLog");
  g_open = Find<ModuleFunction>("OpenMoxLogFile");
  g_close = Find<ModuleFunction>("CloseMoxLogFile");
  const auto setKey = Find<KeyFunction>("MoxSetLogKey");
  return g_log != nullptr && g_open != nullptr && g_close != nullptr &&
         setKey != nullptr && setKey(kKey) == 1;
}

bool MapAcks() {
  char path[MAX_PATH] = {};
  if (::GetEnvironmentVariableA("MOXTRACE_TEST_ACKS", path, sizeof path) == 0) {
    return false;
  }
  HANDLE file = ::CreateFileA(path, GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    return false;
  }
  HANDLE mapping = ::CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0,
                                        kThreads * sizeof(LONG), nullptr);
  void* view = mapping == nullptr ? nullptr
                                  : ::MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0,
                                                    kThreads * sizeof(LONG));
  g_acks = static_cast<LONG volatile*>(view);
  return g_acks != nullptr;
}

// Writes `count` acknowledged records (or forever, with 0) as thread t.
// Nothing here takes memory from the heap: ExitProcess may end the thread
// inside it, and Wine's C runtime then frees in its own detach, waiting on
// the heap's lock for ever.
void Write(int t, LONG count) {
  const auto module = static_cast<TRACE_MODULE>(t % 2);
  char padding[200];
  std::memset(padding, 'p', sizeof padding);
  for (LONG i = 0; count == 0 || i < count;) {
    const int length = static_cast<int>((i * 37 + t) % 200);
    if (g_log(module, TRACE_LEVEL_INFO, "q%d %s %ld %.*s", t, g_round, i, length,
              padding) == 1) {
      ::InterlockedExchange(&g_acks[t], ++i);
    }
  }
}

DWORD WINAPI WriteForever(LPVOID parameter) {
  Write(static_cast<int>(reinterpret_cast<INT_PTR>(parameter)), 0);
  return 0;
}

int Writers(bool exitWhileWriting) {
  if (g_open(AUDIO_MAIN_MODULE) != 0 || g_open(AUDIO_ENGINE_MODULE) != 0) {
    return 4;
  }
  for (INT_PTR t = 0; t < kThreads; ++t) {
    ::CloseHandle(::CreateThread(nullptr, 0, WriteForever, reinterpret_cast<LPVOID>(t), 0,
                                 nullptr));
  }
  char ready[64] = {};
  if (::GetEnvironmentVariableA("MOXTRACE_TEST_READY", ready, sizeof ready) != 0) {
    HANDLE event = ::OpenEventA(EVENT_MODIFY_STATE, FALSE, ready);
    if (event != nullptr) {
      ::SetEvent(event);
    }
  }
  // Every writer well under way, then the end of the process.
  while (!exitWhileWriting || g_acks[0] + g_acks[1] + g_acks[2] + g_acks[3] < 2000) {
    ::Sleep(1);
  }
  ::ExitProcess(7);
}

// A FreeLibrary of the host's own reference, with or without a close first.
int LetGo(bool closeFirst) {
  const std::set<DWORD> before = ThreadIds();
  if (g_open(AUDIO_MAIN_MODULE) != 0) {
    return 4;
  }
  HANDLE writer = nullptr;
  for (const DWORD id : ThreadIds()) {
    if (before.count(id) == 0) {
      writer = ::OpenThread(SYNCHRONIZE, FALSE, id);
    }
  }
  if (writer == nullptr) {
    return 5;  // no writer thread of the library's own
  }
  Write(0, 300);
  if (closeFirst && g_close(AUDIO_MAIN_MODULE) != 1) {
    return 6;
  }
  ::FreeLibrary(g_library);
  if (!closeFirst) {
    // Held by the writer thread, which goes on.
    return ::GetModuleHandleA("MoxTrace.dll") != nullptr &&
                   ::WaitForSingleObject(writer, 0) == WAIT_TIMEOUT
               ? 7
               : 8;
  }
  // The writer thread ends, and its reference unloads the library.
  if (::WaitForSingleObject(writer, 20000) != WAIT_OBJECT_0) {
    return 9;
  }
  return ::GetModuleHandleA("MoxTrace.dll") == nullptr ? 7 : 10;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("usage: queue_host queued|exit|free|unload|clean ROUND\n", stderr);
    return 2;
  }
  g_round = argv[2];
  if (!Load()) {
    std::fputs("cannot load MoxTrace.dll\n", stderr);
    return 3;
  }
  const std::string mode = argv[1];
  if (mode == "clean") {
    const bool opened =
        g_open(AUDIO_MAIN_MODULE) == 0 && g_open(AUDIO_ENGINE_MODULE) == 0;
    g_close(AUDIO_MAIN_MODULE);
    g_close(AUDIO_ENGINE_MODULE);
    return opened ? 0 : 4;
  }
  if (!MapAcks()) {
    std::fputs("no acknowledgement file\n", stderr);
    return 3;
  }
  if (mode == "queued" || mode == "exit") {
    return Writers(mode == "exit");
  }
  if (mode == "free" || mode == "unload") {
    return LetGo(mode == "unload");
  }
  return 2;
}
