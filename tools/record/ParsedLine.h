// What the reader makes of a trace line ("[HH:MM:SS:mmm]\t", the message
// and, unless the line was cut at 1023 characters, a line feed): its time of
// day and its message. The prefix itself is taken apart by the library's
// trace/TraceLine.h, the one place of its format.
#ifndef MOXTRACE_TOOLS_RECORD_PARSEDLINE_H_
#define MOXTRACE_TOOLS_RECORD_PARSEDLINE_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/Platform.h"

namespace moxtrace::tools {

using platform::LocalTime;

struct ParsedLine {
  std::optional<LocalTime> time;  // nullopt when the line has no time prefix
  // The message: what follows the prefix, without the one line feed that the
  // writer puts after it. The whole line when there is no prefix.
  std::string_view message;
};

// Splits a line into its time and message; `line` must outlive the result.
ParsedLine ParseTraceLine(std::string_view line);

// "HH:MM:SS" or "HH:MM:SS.mmm" (a time of day, 00:00:00 to 23:59:59.999;
// one to three digits after the point, a fraction of the second) as given
// to --since and --until; `unsaid` is the millisecond of a time given
// without them. nullopt for anything else.
std::optional<LocalTime> ParseClockTime(std::string_view text, int unsaid = 0);

// "HH:MM:SS.mmm".
std::string FormatTimeOfDay(const LocalTime& time);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_RECORD_PARSEDLINE_H_
