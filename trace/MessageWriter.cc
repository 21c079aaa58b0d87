// Formatting and writing one record. The buffers live on the stack (about
// 2 KB), so a record costs no heap allocation.
#include "trace/MessageWriter.h"

#include <cstdint>
#include <cstring>

#include "MoxTrace.h"
#include "platform/HostFormat.h"
#include "platform/Mutex.h"
#include "platform/Platform.h"
#include "trace/Failure.h"
#include "trace/FormatCheck.h"
#include "trace/LogRecord.h"
#include "trace/RecordAppend.h"
#include "trace/RecordQueue.h"
#include "trace/TraceLine.h"
#include "trace/Wipe.h"

namespace moxtrace::trace {

namespace {

enum class Formed {
  kRefused,  // a %n conversion: nothing formatted
  kEmpty,    // nothing to write
  kLine,     // a trace line of `length` characters
};

Formed FormMessageLine(const char* format, std::va_list args,
                       char (&line)[kMaxTraceLine + 1], std::size_t* length) {
  // The message is formatted once, straight into the line behind the room
  // for its prefix. Formatting into the kMaxMessageInLine characters that
  // the line keeps gives the same text as formatting into the message's
  // 1024 bytes and cutting the line afterwards.
  // A %n conversion is refused before the C library sees it: it would store
  // through a pointer that may be anything.
  if (StoresCharacterCount(format)) {
    return Formed::kRefused;
  }
  char* message = line + kTraceLinePrefixLength;
  const int formatted =
      platform::FormatHostMessage(message, kMaxMessageInLine + 1, format, args);
  if (formatted <= 0) {
    return Formed::kEmpty;
  }
  // A zero character that the format produces ends the message; an empty
  // message writes no record.
  const std::size_t messageLength = std::strlen(message);
  if (messageLength == 0) {
    return Formed::kEmpty;
  }

  const platform::LocalTime time = platform::CurrentLocalTime();
  if (WriteTraceLinePrefix(time, line)) {
    *length = CompleteTraceLine(line, messageLength);
  } else {
    // A time of day out of range (only a test clock gives one) makes a
    // longer prefix: the line is formed again around a copy of the message.
    char text[kMaxMessageInLine + 1];
    std::memcpy(text, message, messageLength + 1);
    *length = FormatTraceLine(time, text, line);
  }
  return Formed::kLine;
}

}  // namespace

MOXTRACE_CLEARS_REGISTERS bool WriteModuleMessage(int module, int32_t level,
                                                  const char* format, std::va_list args) {
  // The host's arguments are read before the log is used: a fault in one
  // that the host catches (on Windows by SEH, which unwinds no frame of the
  // library) leaves no use and no lock behind.
  char line[kMaxTraceLine + 1];
  std::size_t length = 0;
  const Formed formed = FormMessageLine(format, args, line, &length);
  if (formed != Formed::kLine) {
    return formed == Formed::kEmpty ||
           RecordFailed(module, MOXTRACE_ERROR_FORMAT_REFUSED);
  }
  const ModuleUse use(module);
  OpenLog* openLog = use.log();
  // Closed since the filter, or opened again with another threshold.
  if (openLog == nullptr || openLog->levelThreshold > level) {
    return false;
  }
  return WriteMessage(*openLog, line, length);
}

bool WriteMessage(OpenLog& openLog, const char* line, std::size_t length) {
  uint8_t bytes[kMaxRecordSize];
  const std::size_t size = EncodeRecord(line, length, openLog.key, bytes);
  // A queued module's record goes into its ring; once the queue has ended
  // (a close, the exit) it is written here as any other.
  if (openLog.queue) {
    const Queued queued = QueueRecord(*openLog.queue, bytes, size);
    if (queued == Queued::kQueued) {
      return true;
    }
    if (queued == Queued::kFull) {
      return RecordFailed(openLog, MOXTRACE_ERROR_QUEUE_FULL);
    }
  }
  // Threads of one module take turns from here: the rotation, the mend and
  // the lost-records count are the module's. A lock refused (the process is
  // ending, and a thread the system ended holds it) writes nothing.
  const platform::MutexLock turn(&openLog.writeLock);
  if (!turn.held()) {
    return RecordFailed(openLog, MOXTRACE_ERROR_LOCK_NOT_HAD);
  }
  return AppendRecord(openLog, bytes, size);
}

}  // namespace moxtrace::trace
