// The levels beside the Windows SDK's evntrace.h, included before or after
// MoxTrace.h (EVNTRACE_FIRST): the aliases keep MoxTrace's values, evntrace's
// macros keep theirs, and a host logs with the aliases without a warning.
// The order of the headers is the point.
// clang-format off
#include <windows.h>
#if defined(EVNTRACE_FIRST)
#include <evntrace.h>
#include "MoxTrace.h"
#else
#include "MoxTrace.h"
#include <evntrace.h>
#endif
// clang-format on

static_assert(MOX_TRACE_LEVEL_VERBOSE == 3 && MOX_TRACE_LEVEL_WARNING == 5 &&
                  MOX_TRACE_LEVEL_ERROR == 6,
              "MoxTrace's values");
static_assert(TRACE_LEVEL_VERBOSE == 5 && TRACE_LEVEL_WARNING == 3 &&
                  TRACE_LEVEL_ERROR == 2,
              "evntrace.h's values, untouched");

int LogWithTheAliases() {
  MoxLogForFuncTrace(VIDEO_CAPTURE_MODULE, MOX_TRACE_LEVEL_WARNING, "Capture");
  return MoxLog(VIDEO_CAPTURE_MODULE, MOX_TRACE_LEVEL_ERROR, "camera %d lost", 1) +
         MoxLog(VIDEO_CAPTURE_MODULE, TRACE_LEVEL_INFO, "unclashing names stay");
}
