// MoxLog and MoxLogForFuncTrace: a message becomes one time-stamped,
// enciphered, length-prefixed record appended to the module's log.
#include <cstdarg>
#include <cstdint>

#include "MoxTrace.h"
#include "trace/MessageWriter.h"
#include "trace/ModuleTable.h"

int MoxLog(TRACE_MODULE module, TRACE_LEVEL level, const char* format, ...) {
  // The open test and the level filter come before any formatting: a
  // filtered message costs one table read and one comparison. Everything
  // else, with its buffers, is out of line, so this frame stays small.
  if (!moxtrace::trace::PassesModuleFilter(module, static_cast<int32_t>(level)) ||
      format == nullptr) {
    return 0;
  }
  va_list args;
  va_start(args, format);
  const bool written = moxtrace::trace::WriteModuleMessage(
      module, static_cast<int32_t>(level), format, args);
  va_end(args);
  return written ? 1 : 0;
}

void MoxLogForFuncTrace(TRACE_MODULE module, TRACE_LEVEL level, const char* name) {
  MoxLog(module, level, "++++++++++ Entering [%s] ++++++++++", name);
  MoxLog(module, level, "---------- Exiting  [%s] ----------\n\n", name);
}
