// The slow half of MoxLog, kept out of line so that a call the level filter
// drops never pays for it: formatting a message into its trace line, and
// enciphering and appending the finished line as one record.
#ifndef MOXTRACE_TRACE_MESSAGEWRITER_H_
#define MOXTRACE_TRACE_MESSAGEWRITER_H_

#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "trace/ModuleTable.h"

namespace moxtrace::trace {

// Writes a message that passed the module filter. The message is formatted
// with `args` (used once; the caller ends it) and, unless it is empty,
// written as one record of the module's log, stamped with the local time,
// when the module is still open and `level` reaches its threshold. False
// when the format holds a %n conversion (nothing is formatted or written),
// when the module closed meanwhile, or when a record was due and did not
// reach the file whole. Any thread, several at once on one module.
bool WriteModuleMessage(int module, int32_t level, const char* format, std::va_list args);

// Enciphers the `length` characters of a finished trace line (at most
// kMaxTraceLine) and appends them to the module's log as one record, in one
// write: a second stream on the same file can never split or interleave it.
// The one place where a line goes to the file. Enciphers on the calling
// thread, then appends under the log's write lock. True when the record
// reached the file whole.
bool WriteMessage(OpenLog& openLog, const char* line, std::size_t length);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_MESSAGEWRITER_H_
