// Writing the open note.
#include "trace/OpenNote.h"

#include "platform/LocalDate.h"
#include "platform/Mutex.h"
#include "trace/LogConfig.h"
#include "trace/Notes.h"
#include "trace/RecordAppend.h"
#include "trace/TraceLine.h"

#ifndef MOXTRACE_VERSION
#error "the build gives the library's version"
#endif

namespace moxtrace::trace {

// Decides whether an open writes its dating note, the module's own setting going before the global
// one and only the value 1 meaning yes, and builds that note from the current date, process and
// version.
bool WritesOpenNote(const platform::ProfileFile& config, const char* section) {
  const int fallback = config.Int(kGlobalSection, kNoteKey, 0);
  return config.Int(section, kNoteKey, fallback) == 1;
}

void AppendOpenNote(OpenLog& openLog) {
  const platform::LocalDate date = platform::CurrentLocalDate();
  OpenNote note;
  note.year = date.year;
  note.month = date.month;
  note.day = date.day;
  note.utcOffsetMinutes = date.utcOffsetMinutes;
  note.pid = platform::CurrentProcessId();
  note.version = MOXTRACE_VERSION;
  char message[kMessageBufferSize];
  FormatOpenNote(note, message);
  uint8_t bytes[kMaxRecordSize];
  const std::size_t size = EncodeNoteRecord(message, openLog.key, bytes);
  // AppendRecord changes the log's loss count and torn-record state, which this lock guards; the
  // record is encoded beforehand to keep the lock short.
  const platform::MutexLock turn(&openLog.writeLock);
  if (turn.held()) {
    (void)AppendRecord(openLog, bytes, size);
  }
}

}  // namespace moxtrace::trace
