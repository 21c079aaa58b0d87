// The trace line: the plaintext of one log record, the local time of day in
// brackets and a tab in front of the message, a line feed after it.
#ifndef MOXTRACE_TRACE_TRACELINE_H_
#define MOXTRACE_TRACE_TRACELINE_H_

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/Platform.h"

namespace moxtrace::trace {

// A formatted message is held in this many bytes, its zero included.
inline constexpr std::size_t kMessageBufferSize = 1024;
// The longest trace line, in characters; a longer one is cut.
inline constexpr std::size_t kMaxTraceLine = 1023;
// "[hh:mm:ss:mmm]\t" for a time of day in range.
inline constexpr std::size_t kTraceLinePrefixLength = 15;

// Whether `line` starts with the punctuation of a prefix,
// "[..:..:..:...]\t", whatever stands in the places of the digits.
inline bool HasTraceLinePrefixShape(std::string_view line) {
  return line.size() >= kTraceLinePrefixLength && line[0] == '[' && line[3] == ':' &&
         line[6] == ':' && line[9] == ':' && line[13] == ']' && line[14] == '\t';
}

// The time of day of a prefix that the writer could have written: the shape
// above with digits in every other place, the hour to 23, minutes and
// seconds to 59. nullopt for anything else, which is text from somewhere
// else and never a time. Every reader of trace lines (the mend's proof, the
// reader's filter, the report's dump) takes the prefix apart here.
std::optional<platform::LocalTime> ParseTraceLinePrefix(std::string_view line);

// The most of a message that a trace line holds behind a 15-character
// prefix: a longer message is cut there, and a message of up to one
// character less keeps its line feed.
inline constexpr std::size_t kMaxMessageInLine = kMaxTraceLine - kTraceLinePrefixLength;

// Forms "[%02d:%02d:%02d:%03d]\t%s\n" from `time` and the zero-terminated
// `message` into `line`, cut to kMaxTraceLine characters and zero-terminated,
// and returns its length. Pure: the time is an argument.
std::size_t FormatTraceLine(const platform::LocalTime& time, const char* message,
                            char (&line)[kMaxTraceLine + 1]);

// The writer's one pass: the message is formatted straight into the line,
// behind room for the prefix, and the prefix and line feed are put around it
// afterwards. Together the two functions below give what FormatTraceLine
// gives, for every time whose prefix has 15 characters.

// Writes the kTraceLinePrefixLength characters of the prefix of `time` at the
// start of `line`; false, with nothing written, when the time's fields do not
// fit their widths (hour, minute or second outside 0 to 99, millisecond
// outside 0 to 999) and the prefix would be longer. Inline, with the function
// below, as they run on every record.
inline bool WriteTraceLinePrefix(const platform::LocalTime& time, char* line) {
  auto fits = [](int value, int limit) {
    return static_cast<unsigned>(value) <= static_cast<unsigned>(limit);
  };
  if (!fits(time.hour, 99) || !fits(time.minute, 99) || !fits(time.second, 99) ||
      !fits(time.millisecond, 999)) {
    return false;
  }
  auto digit = [](int value) { return static_cast<char>('0' + value % 10); };
  line[0] = '[';
  line[1] = digit(time.hour / 10);
  line[2] = digit(time.hour);
  line[3] = ':';
  line[4] = digit(time.minute / 10);
  line[5] = digit(time.minute);
  line[6] = ':';
  line[7] = digit(time.second / 10);
  line[8] = digit(time.second);
  line[9] = ':';
  line[10] = digit(time.millisecond / 100);
  line[11] = digit(time.millisecond / 10);
  line[12] = digit(time.millisecond);
  line[13] = ']';
  line[14] = '\t';
  return true;
}

// Ends a line that holds the prefix and then `messageLength` (at most
// kMaxMessageInLine) characters of the message: the line feed where it
// fits, and the terminating zero. Returns the line's length.
inline std::size_t CompleteTraceLine(char (&line)[kMaxTraceLine + 1],
                                     std::size_t messageLength) {
  std::size_t length = kTraceLinePrefixLength + messageLength;
  if (length < kMaxTraceLine) {
    line[length++] = '\n';
  }
  line[length] = '\0';
  return length;
}

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_TRACELINE_H_
