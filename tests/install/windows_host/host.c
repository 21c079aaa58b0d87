/* A C host of the installed package: the log functions, whose Microsoft
 * linker refused the GNU import library's objects under /safeseh. */
#if defined(_MSC_VER)
#include "windows/msvc/FreestandingRuntime.h"
#else
#include <stdio.h>
#include <stdlib.h>
#endif

#include <MoxTrace.h>

static int Run(void) {
  /* No configuration beside the host: the open is refused, and nothing is
   * written to a closed module. */
  const int opened = OpenMoxLogFile(VIDEO_CODER_MODULE);
  const int logged = MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_ERROR, "not written");
  const int ok = opened == -1 && logged == 0 && CloseMoxLogFile(VIDEO_CODER_MODULE) == 1;
  printf("%s\n", ok ? "C host: calls answered" : "C host: wrong");
  return ok ? 0 : 1;
}

#if defined(_MSC_VER)
void __cdecl HostMain(void) { exit(Run()); }
#else
int main(void) { return Run(); }
#endif
