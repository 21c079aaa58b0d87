/* C cannot refuse evntrace.h's TRACE_LEVEL_ERROR (2) as a level, but warns,
 * naming the alias, whichever header came first. */
/* The order of the headers is the point. */
/* clang-format off */
#include <windows.h>
#if defined(EVNTRACE_FIRST)
#include <evntrace.h>
#include "MoxTrace.h"
#else
#include "MoxTrace.h"
#include <evntrace.h>
#endif
/* clang-format on */

int LogCameraLost(void);

int LogCameraLost(void) {
  return MoxLog(VIDEO_CAPTURE_MODULE, TRACE_LEVEL_ERROR, "camera lost");
}
