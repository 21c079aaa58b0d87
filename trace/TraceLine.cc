// Forming the trace line.
#include "trace/TraceLine.h"

#include <cstdio>

namespace moxtrace::trace {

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
  return full < kMaxTraceLine ? full : kMaxTraceLine;
}

}  // namespace moxtrace::trace
