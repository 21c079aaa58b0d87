// Taking trace lines apart.
#include "tools/record/ParsedLine.h"

#include <cstdio>

#include "trace/TraceLine.h"

namespace moxtrace::tools {
namespace {

// The number written in `digits` characters at `text[at]`, or -1.
int Digits(std::string_view text, std::size_t at, std::size_t digits) {
  int value = 0;
  for (std::size_t i = at; i < at + digits; ++i) {
    // A text that ends early gives -1 just as a wrong character does, so callers may ask for
    // digits past the end. A sign or a space is refused too: "+5" is not read as 5.
    if (i >= text.size() || text[i] < '0' || text[i] > '9') {
      return -1;
    }
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The lower bounds are what catch the -1 that Digits returns for a field that is no number;
// without them such a field would pass as a small value. A leap second, written as 60, is refused.
bool IsValid(const LocalTime& t) {
  return t.hour >= 0 && t.hour <= 23 && t.minute >= 0 && t.minute <= 59 &&
         t.second >= 0 && t.second <= 59 && t.millisecond >= 0 && t.millisecond <= 999;
}

}  // namespace

ParsedLine ParseTraceLine(std::string_view line) {
  ParsedLine result;
  // Set before the prefix is looked for, so that the early return below hands back the whole line,
  // with its line feed if it has one.
  result.message = line;
  result.time = trace::ParseTraceLinePrefix(line);
  if (!result.time) {
    return result;
  }
  // substr throws when it starts past the end, so this relies on a time having been found, which
  // means that the whole prefix is there. A line that is nothing but the prefix gives an empty
  // message.
  std::string_view message = line.substr(trace::kTraceLinePrefixLength);
  // One line feed goes and no more: a message that itself ended in one, "a\n\n" here, keeps it as
  // "a\n". The test for empty comes first because back() on an empty view is undefined.
  if (!message.empty() && message.back() == '\n') {
    message.remove_suffix(1);
  }
  result.message = message;
  return result;
}

std::optional<LocalTime> ParseClockTime(std::string_view text, int unsaid) {
  // The length is tested first, so that reading positions 2 and 5 stays inside the text. The fixed
  // positions also demand two digits a field: "9:05:00" has seven characters and is refused.
  if (text.size() < 8 || text[2] != ':' || text[5] != ':') {
    return std::nullopt;
  }
  int millisecond = unsaid;
  if (text.size() > 8) {
    // Nine is the eight characters of "HH:MM:SS" and the point. "12:00:00." leaves 0 digits and is
    // refused, and so is a fourth digit, rather than being rounded away.
    const std::size_t digits = text.size() - 9;
    if (text[8] != '.' || digits < 1 || digits > 3) {
      return std::nullopt;
    }
    millisecond = Digits(text, 9, digits);
    // Each digit not written multiplies by ten: ".05" is read as 5 and becomes 50 in one round,
    // while ".050" needs none. A -1 from Digits skips the loop and stays negative for IsValid to
    // refuse.
    for (std::size_t i = digits; i < 3 && millisecond >= 0; ++i) {
      millisecond *= 10;  // ".5" is half a second
    }
  }
  // The fields are not checked one by one here: any that is no number arrives as -1, and IsValid
  // turns the whole time down. The caller's `unsaid` goes through the same check, so it must lie
  // within 0 to 999.
  const LocalTime time{Digits(text, 0, 2), Digits(text, 3, 2), Digits(text, 6, 2),
                       millisecond};
  if (!IsValid(time)) {
    return std::nullopt;
  }
  return time;
}

std::string FormatTimeOfDay(const LocalTime& time) {
  // A valid time takes 12 characters and the terminating zero. With fields out of range the text
  // could be longer; snprintf then cuts it at 15 characters instead of writing past the array.
  char text[16];
  (void)std::snprintf(text, sizeof text, "%02d:%02d:%02d.%03d", time.hour, time.minute,
                      time.second, time.millisecond);
  return text;
}

}  // namespace moxtrace::tools
