// The write step of a record: appending it to the module's stream, and what
// happens when the file does not take it whole. A record that reaches the
// file only in part is completed by appending once writing works again (when
// the stream has the file to itself and it has not grown since), every
// record lost is counted, and a lost-records record then tells the reader
// how many records are missing and why.
#ifndef MOXTRACE_TRACE_RECORDAPPEND_H_
#define MOXTRACE_TRACE_RECORDAPPEND_H_

#include <cstddef>
#include <cstdint>

#include "platform/Platform.h"
#include "trace/ModuleTable.h"
#include "trace/TraceLine.h"

namespace moxtrace::trace {

// The reason's text, the same on every platform (the POSIX wording).
const char* WriteErrorText(platform::WriteError error);

// Forms the lost-records note (trace/Notes.h) for `count` records lost
// through `error`.
void FormatLostRecordsMessage(uint32_t count, platform::WriteError error,
                              char (&message)[kMessageBufferSize]);

// Appends the lost-records record now, when records were lost since the
// last one that reached the file (a queued module's drain, once its ring is
// empty). The caller holds the log's write lock.
bool AppendLostRecordsNote(OpenLog& openLog);

// Appends the `size` bytes of one whole record to the module's stream; when
// records of this stream were lost before, the lost-records record goes
// first. True when the record reached the file whole. The caller holds the
// log's write lock.
bool AppendRecord(OpenLog& openLog, const uint8_t* bytes, std::size_t size);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_RECORDAPPEND_H_
