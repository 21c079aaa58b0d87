// Must not compile: evntrace.h's TRACE_LEVEL_ERROR (2) given as a level,
// whichever header came first. The diagnostic names the alias.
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

int LogCameraLost() {
  return MoxLog(VIDEO_CAPTURE_MODULE, TRACE_LEVEL_ERROR, "camera lost");
}
