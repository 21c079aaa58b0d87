// Forming the trace line.
#include "trace/TraceLine.h"

#include <cstdio>

namespace moxtrace::trace {

// Forms a record's plaintext in one bounded snprintf call and, in the other direction, takes a
// time back out of its fixed-position prefix.
std::size_t FormatTraceLine(const platform::LocalTime& time, const char* message,
                            char (&line)[kMaxTraceLine + 1]) {
  const int length =
      std::snprintf(line, sizeof line, "[%02d:%02d:%02d:%03d]\t%s\n", time.hour,
                    time.minute, time.second, time.millisecond, message);
  if (length < 0) {
    line[0] = '\0';
    return 0;
  }
  // snprintf reports the length it would have needed; the line is cut.
  const auto full = static_cast<std::size_t>(length);
  // A 1008-character message needs 15 + 1008 + 1 = 1024, so 1023 is returned and the line feed is
  // lost.
  return full < kMaxTraceLine ? full : kMaxTraceLine;
}

std::optional<platform::LocalTime> ParseTraceLinePrefix(std::string_view line) {
  // Guarantees 15 characters, so the fixed indexes below stay in range.
  if (!HasTraceLinePrefixShape(line)) {
    return std::nullopt;
  }
  bool digits = true;
  const auto number = [&](std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
      digits = digits && line[i] >= '0' && line[i] <= '9';
      value = value * 10 + (line[i] - '0');
    }
    return value;
  };
  const platform::LocalTime time{number(1, 2), number(4, 2), number(7, 2), number(10, 3)};
  // Milliseconds need no limit: three digits cannot exceed 999.
  if (!digits || time.hour > 23 || time.minute > 59 || time.second > 59) {
    return std::nullopt;
  }
  return time;
}

}  // namespace moxtrace::trace
