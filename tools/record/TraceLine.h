// A trace line as the writer forms it: "[HH:MM:SS:mmm]\t" followed by the
// message and, unless the line was cut at 1023 characters, a line feed.
#ifndef MOXTRACE_TOOLS_RECORD_TRACELINE_H_
#define MOXTRACE_TOOLS_RECORD_TRACELINE_H_

#include <optional>
#include <string>
#include <string_view>

namespace moxtrace::tools {

struct TimeOfDay {
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;

  // Milliseconds since midnight: the order of two times of day.
  int SinceMidnight() const {
    return ((hour * 60 + minute) * 60 + second) * 1000 + millisecond;
  }
};

struct TraceLine {
  std::optional<TimeOfDay> time;  // nullopt when the line has no time prefix
  // The message: what follows the prefix, without the one line feed that the
  // writer puts after it. The whole line when there is no prefix.
  std::string_view message;
};

// Splits a line into its time and message; `line` must outlive the result.
TraceLine ParseTraceLine(std::string_view line);

// "HH:MM:SS" (a time of day, 00:00:00 to 23:59:59) as given to --since and
// --until; nullopt for anything else.
std::optional<TimeOfDay> ParseClockTime(std::string_view text);

// "HH:MM:SS.mmm".
std::string FormatTimeOfDay(const TimeOfDay& time);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_RECORD_TRACELINE_H_
