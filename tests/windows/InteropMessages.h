// The messages that the interop test writes on one system and reads on the
// other. Every format takes the same three arguments: an int, an unsigned
// and a text, so that both sides print them with one call.
#ifndef MOXTRACE_TESTS_WINDOWS_INTEROPMESSAGES_H_
#define MOXTRACE_TESTS_WINDOWS_INTEROPMESSAGES_H_

#include <string>

namespace moxtrace::test {

struct InteropMessage {
  const char* format;
  int number;
  unsigned hex;
  std::string text;
};

inline const InteropMessage kInteropMessages[] = {
    {"no conversions at all", 0, 0, ""},
    {"%d|0x%08x|%s", -42, 0xBEEFu, "abc"},
    {"[%5d] [%-6x] [%.3s]", 7, 0xABu, "truncated"},
    {"%+d %X %10s", 2147483647, 0xFFFFFFFFu, "right"},
    {"%d%% %u %s", -2147483647 - 1, 4294967295u, "tab\there, CR LF\r\nand high \xE9\xFF"},
    // Longer than a trace line holds: the line is cut to 1023 characters.
    {"%d %x %s", 1, 2, std::string(1100, 'L')},
};

// The name given to MoxLogForFuncTrace after the messages.
inline constexpr const char* kInteropFunction = "InteropFunction";

// Any fixed key does; both sides are given this one.
inline constexpr const char* kInteropKeyHex = "0123456789abcdeffedcba9876543210";

}  // namespace moxtrace::test

#endif  // MOXTRACE_TESTS_WINDOWS_INTEROPMESSAGES_H_
