/* A host written in C, built by MinGW gcc and by clang in Microsoft mode
 * (freestanding, against MoxTrace.lib): it opens the video coder's log as
 * MoxTraceCfg.ini beside it says, writes the C host messages and closes the
 * log. The interop test deciphers the log on Linux. */
#if defined(_MSC_VER)
#include "windows/msvc/FreestandingRuntime.h"
#else
#include <stdio.h>
#include <stdlib.h>
#endif

#include "MoxTrace.h"

/* The interop test's key. */
static const unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                       0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

static int Run(void) {
  int i;
  if (MoxSetLogKey(kKey) != 1 || OpenMoxLogFile(VIDEO_CODER_MODULE) != 0) {
    printf("cannot open the video coder's log\n");
    return 1;
  }
  for (i = 0; i < 3; ++i) {
    if (MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "C host message %d of %u: %s", i, 3u,
               "text") != 1) {
      printf("message %d not accepted\n", i);
      return 1;
    }
  }
  MoxLogForFuncTrace(VIDEO_CODER_MODULE, TRACE_LEVEL_WARNING, "CHostFunction");
  /* Below the module's level: not written. */
  MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_DETAIL, "not written");
  CloseMoxLogFile(VIDEO_CODER_MODULE);
  printf("[  PASSED  ] done\n");
  return 0;
}

#if defined(_MSC_VER)
void __cdecl HostMain(void) { exit(Run()); }
#else
int main(void) { return Run(); }
#endif
