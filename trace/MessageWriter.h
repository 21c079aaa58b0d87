// The slow half of MoxLog, kept out of line so that a call the level filter
// drops never pays for it: formatting a message into its trace line, and
// enciphering and appending the finished line as one record.
#ifndef MOXTRACE_TRACE_MESSAGEWRITER_H_
#define MOXTRACE_TRACE_MESSAGEWRITER_H_

#include <cstdarg>
#include <cstddef>

#include "trace/ModuleTable.h"

namespace moxtrace::trace {

// Formats `format` with `args` and, unless the message is empty, writes it
// as one record of the module's log, stamped with the local time. `args` is
// used once; the caller ends it. False when the format holds a %n
// conversion (nothing is formatted or written), or when a record was due and
// did not reach the file whole.
bool WriteFormattedMessage(OpenLog& openLog, const char* format, std::va_list args);

// Enciphers the `length` characters of a finished trace line (at most
// kMaxTraceLine) and appends them to the module's log as one record, in one
// write: a second stream on the same file can never split or interleave it.
// The one place where a line goes to the file. True when the record reached
// the file whole.
bool WriteMessage(OpenLog& openLog, const char* line, std::size_t length);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_MESSAGEWRITER_H_
