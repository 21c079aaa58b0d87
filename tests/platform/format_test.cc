// Bounded formatting prints the same bytes on every C runtime the library is
// built for: the trace lines and the report dump depend on it.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Formats through vsnprintf, as the record writer does.
int Format(char* out, std::size_t size, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start is above
  const int n = std::vsnprintf(out, size, format, args);
  va_end(args);
  return n;
}

TEST(BoundedFormat, ConversionsPrintIdenticalBytes) {
  const struct {
    std::string got;
    const char* want;
  } cases[] = {
      {[] {
         char b[64];
         Format(b, sizeof b, "%d|%d", -2147483647 - 1, 42);
         return std::string(b);
       }(),
       "-2147483648|42"},
      {[] {
         char b[64];
         Format(b, sizeof b, "0x%08x|0x%08x", 0xBEEFu, 0xFFFFFFFFu);
         return std::string(b);
       }(),
       "0x0000beef|0xffffffff"},
      {[] {
         char b[64];
         Format(b, sizeof b, "%lu|%u", 4294967295ul, 7u);
         return std::string(b);
       }(),
       "4294967295|7"},
      {[] {
         char b[64];
         Format(b, sizeof b, "[%02d:%02d:%02d:%03d]\t%s\n", 9, 5, 0, 7, "m");
         return std::string(b);
       }(),
       "[09:05:00:007]\tm\n"},
      {[] {
         char b[64];
         Format(b, sizeof b, "%s|%5s|%-3s|", "", "ab", "c");
         return std::string(b);
       }(),
       "|   ab|c  |"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.got, c.want);
  }
}

TEST(BoundedFormat, CutsAndTerminatesAtEverySize) {
  const char* text = "abcdefgh";
  for (std::size_t size = 0; size <= 10; ++size) {
    SCOPED_TRACE(size);
    char out[12];
    std::memset(out, 'X', sizeof out);
    // The result is the length the whole text needs, not what fitted.
    EXPECT_EQ(Format(out, size, "%s", text), 8);
    if (size == 0) {
      EXPECT_EQ(out[0], 'X');  // nothing written at all
      continue;
    }
    const std::size_t kept = size - 1 < 8 ? size - 1 : 8;
    EXPECT_EQ(std::string(out), std::string(text, kept));
    EXPECT_EQ(out[size], 'X');  // nothing written beyond the buffer
  }
}

}  // namespace
