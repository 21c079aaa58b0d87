// The trace line: the plaintext of one log record, the local time of day in
// brackets and a tab in front of the message, a line feed after it.
#ifndef MOXTRACE_TRACE_TRACELINE_H_
#define MOXTRACE_TRACE_TRACELINE_H_

#include <cstddef>

#include "platform/Platform.h"

namespace moxtrace::trace {

// A formatted message is held in this many bytes, its zero included.
inline constexpr std::size_t kMessageBufferSize = 1024;
// The longest trace line, in characters; a longer one is cut.
inline constexpr std::size_t kMaxTraceLine = 1023;
// "[hh:mm:ss:mmm]\t" for a time of day in range.
inline constexpr std::size_t kTraceLinePrefixLength = 15;

// Forms "[%02d:%02d:%02d:%03d]\t%s\n" from `time` and the zero-terminated
// `message` into `line`, cut to kMaxTraceLine characters and zero-terminated,
// and returns its length. Pure: the time is an argument.
std::size_t FormatTraceLine(const platform::LocalTime& time, const char* message,
                            char (&line)[kMaxTraceLine + 1]);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_TRACELINE_H_
