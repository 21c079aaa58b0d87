/* A host built by clang in Microsoft mode, with MoxTrace.dll loaded and used,
 * raises the exception by which debuggers name threads (0x406D1388, as
 * Microsoft's SetThreadName idiom does) and must see it in its own handler,
 * registered last: the DLL installs no handler of its own that takes it. */
#include "MoxTrace.h"
#include "windows/msvc/FreestandingKernel.h"
#include "windows/msvc/FreestandingRuntime.h"

#define THREAD_NAME_EXCEPTION 0x406D1388ul

static int seen = 0;

static long __stdcall HostHandler(EXCEPTION_POINTERS* pointers) {
  if (pointers->ExceptionRecord->ExceptionCode == THREAD_NAME_EXCEPTION) {
    ++seen;
    return EXCEPTION_CONTINUE_EXECUTION;
  }
  return EXCEPTION_CONTINUE_SEARCH;
}

static int Run(void) {
  /* The thread-name record: type 0x1000, the name, the thread (-1: this
   * one), flags. */
  static const char name[] = "capture";
  unsigned long info[4];
  void* handler;
  info[0] = 0x1000;
  info[1] = (unsigned long)(size_t)name;
  info[2] = 0xFFFFFFFFul;
  info[3] = 0;
  MoxLog(VIDEO_CAPTURE_MODULE, TRACE_LEVEL_INFO, "not open: nothing written");
  OpenMoxLogFile(VIDEO_CAPTURE_MODULE);
  handler = AddVectoredExceptionHandler(0, HostHandler);
  RaiseException(THREAD_NAME_EXCEPTION, 0, 4, info);
  RemoveVectoredExceptionHandler(handler);
  CloseMoxLogFile(VIDEO_CAPTURE_MODULE);
  printf("thread-name exception reached the host: %d\n", seen);
  if (seen != 1) {
    printf("FAILED: expected 1\n");
    return 1;
  }
  printf("[  PASSED  ] done\n");
  return 0;
}

void __cdecl HostMain(void) { exit(Run()); }
