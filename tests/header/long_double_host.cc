// A MinGW host's long double is 12 bytes, msvcrt.dll's 8: GCC warns of %Lf
// in MoxLog's format, and takes Microsoft's %I64d.
#include "MoxTrace.h"

int LogLongDouble() {
  return MoxLog(VIDEO_CODER_MODULE, TRACE_LEVEL_INFO, "%Lf %I64d", 1.5L, 5LL);
}
