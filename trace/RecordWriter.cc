// MoxLog and MoxLogForFuncTrace: a message becomes one time-stamped,
// enciphered, length-prefixed record appended to the module's log.
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "MoxTrace.h"
#include "platform/Platform.h"
#include "trace/LogRecord.h"
#include "trace/ModuleTable.h"
#include "trace/RecordAppend.h"
#include "trace/TraceLine.h"

namespace moxtrace::trace {
namespace {

// Stamps, enciphers and appends one formatted message. The buffers live on
// the stack (about 3 KB in all, with the message's), so a record costs no
// heap allocation. The record goes to the file in a single write: a second
// stream on the same file can never split or interleave it. True when the
// record reached the file whole.
bool WriteMessage(ModuleRecord& record, const char* message) {
  char line[kMaxTraceLine + 1];
  const std::size_t length = FormatTraceLine(platform::CurrentLocalTime(), message, line);

  uint8_t bytes[kMaxRecordSize];
  const std::size_t size = EncodeRecord(line, length, record.key, bytes);
  return AppendRecord(record, bytes, size);
}

}  // namespace
}  // namespace moxtrace::trace

int MoxLog(TRACE_MODULE module, TRACE_LEVEL level, const char* format, ...) {
  // The open test and the level filter come before any formatting: a
  // filtered message costs one table read and one comparison.
  moxtrace::trace::ModuleRecord* record = moxtrace::trace::FindOpenModule(module);
  if (record == nullptr) {
    return 0;
  }
  if (record->levelThreshold > static_cast<int32_t>(level)) {
    return 0;
  }
  if (format == nullptr) {
    return 0;
  }

  char message[moxtrace::trace::kMessageBufferSize];
  va_list args;
  va_start(args, format);
  // The analyzer loses track of va_start here now and then.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  const int formatted = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  // An empty message writes no record; a zero character that the format
  // produces ends the message.
  if (formatted > 0 && message[0] != '\0') {
    return moxtrace::trace::WriteMessage(*record, message) ? 1 : 0;
  }
  return 1;
}

void MoxLogForFuncTrace(TRACE_MODULE module, TRACE_LEVEL level, const char* name) {
  MoxLog(module, level, "++++++++++ Entering [%s] ++++++++++", name);
  MoxLog(module, level, "---------- Exiting  [%s] ----------\n\n", name);
}
