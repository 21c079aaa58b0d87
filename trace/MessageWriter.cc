// Formatting and writing one record. The buffers live on the stack (about
// 2 KB), so a record costs no heap allocation.
#include "trace/MessageWriter.h"

#include <cstdint>
#include <cstring>

#include "platform/HostFormat.h"
#include "platform/Platform.h"
#include "trace/FormatCheck.h"
#include "trace/LogRecord.h"
#include "trace/RecordAppend.h"
#include "trace/TraceLine.h"

namespace moxtrace::trace {

bool WriteFormattedMessage(OpenLog& openLog, const char* format, std::va_list args) {
  // The message is formatted once, straight into the line behind the room
  // for its prefix. Formatting into the kMaxMessageInLine characters that
  // the line keeps gives the same text as formatting into the message's
  // 1024 bytes and cutting the line afterwards.
  // A %n conversion is refused before the C library sees it: it would store
  // through a pointer that may be anything.
  if (StoresCharacterCount(format)) {
    return false;
  }
  char line[kMaxTraceLine + 1];
  char* message = line + kTraceLinePrefixLength;
  const int formatted =
      platform::FormatHostMessage(message, kMaxMessageInLine + 1, format, args);
  if (formatted <= 0) {
    return true;
  }
  // A zero character that the format produces ends the message; an empty
  // message writes no record.
  const std::size_t messageLength = std::strlen(message);
  if (messageLength == 0) {
    return true;
  }

  const platform::LocalTime time = platform::CurrentLocalTime();
  std::size_t length = 0;
  if (WriteTraceLinePrefix(time, line)) {
    length = CompleteTraceLine(line, messageLength);
  } else {
    // A time of day out of range (only a test clock gives one) makes a
    // longer prefix: the line is formed again around a copy of the message.
    char text[kMaxMessageInLine + 1];
    std::memcpy(text, message, messageLength + 1);
    length = FormatTraceLine(time, text, line);
  }
  return WriteMessage(openLog, line, length);
}

bool WriteMessage(OpenLog& openLog, const char* line, std::size_t length) {
  uint8_t bytes[kMaxRecordSize];
  const std::size_t size = EncodeRecord(line, length, openLog.key, bytes);
  return AppendRecord(openLog, bytes, size);
}

}  // namespace moxtrace::trace
