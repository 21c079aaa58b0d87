// The Win32 private-profile rules as pure functions over INI text.
#include <gtest/gtest.h>

#include "platform/ProfileCases.h"
#include "platform/ProfileParser.h"

namespace moxtrace::platform {
namespace {

using test::kProfileCases;
using namespace std::string_literals;

TEST(ProfileParser, AnswersLikeWin32) {
  for (const auto& c : kProfileCases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProfileString(c.text, c.section, c.key), c.string);
    EXPECT_EQ(ProfileInt(c.text, c.section, c.key, 4), c.integer);
  }
}

TEST(ProfileParser, IntFallsBackOnlyWhenMissingOrEmpty) {
  EXPECT_EQ(ProfileInt("[s]\nk=\n", "s", "k", -9), -9);
  EXPECT_EQ(ProfileInt("[s]\n", "s", "k", -9), -9);
  EXPECT_EQ(ProfileInt("[s]\nk=x\n", "s", "k", -9), 0);
}

TEST(ProfileParser, CopiesEntryIntoEveryBufferSize) {
  // Win32 strips the closing quote only while the rest fits the buffer.
  const std::string value = "\"abcd\"";
  const struct {
    std::size_t buffer;
    const char* copied;
  } cases[] = {{0, ""},    {1, ""},     {2, "a"},    {3, "ab"},    {4, "abc"},
               {5, "abc"}, {6, "abcd"}, {7, "abcd"}, {100, "abcd"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.buffer);
    EXPECT_EQ(CopyProfileEntry(value, c.buffer), c.copied);
  }
}

// A path is read whole past the 255 characters of other values, and
// refused, never cut, once it is longer than the caller takes.
TEST(ProfileParser, PathIsWholeOrEmpty) {
  const std::string long300(300, 'p');
  const struct {
    const char* what;
    std::string text;
    std::size_t maxChars;
    std::string path;
  } cases[] = {
      {"longer than other values", "[s]\nk=" + long300 + "\n", 300, long300},
      {"quotes removed", "[s]\nk=\"" + long300 + "\"\n", 300, long300},
      {"one character too many", "[s]\nk=" + long300 + "\n", 299, ""},
      {"quoted, one too many", "[s]\nk=\"" + long300 + "\"\n", 299, ""},
      {"missing", "[s]\n", 300, ""},
      {"UTF-16 text as UTF-8", "\xFF\xFE[\0s\0]\0\n\0k\0=\0\x36\x04\x20\0\xE5\x65\n\0"s,
       300, "\xD0\xB6 \xE6\x97\xA5"},
      {"UTF-16 with a lone surrogate", "\xFF\xFE[\0s\0]\0\n\0k\0=\0a\0\x00\xD8z\0\n\0"s,
       300, ""},
      {"UTF-16 with a pair", "\xFF\xFE[\0s\0]\0\n\0k\0=\0\x3D\xD8\x00\xDE\n\0"s, 300,
       "\xF0\x9F\x98\x80"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ProfilePath(c.text, "s", "k", c.maxChars), c.path);
  }
}

TEST(ProfileParser, ByteOrderMarksAreUtf8AndUtf16Only) {
  for (const char* marked : {"\xEF\xBB\xBF[s]", "\xFF\xFE[", "\xFE\xFF"}) {
    EXPECT_TRUE(HasByteOrderMark(marked)) << marked;
  }
  for (const char* plain : {"", "[s]", "\xEF\xBB", "\xFF", "\xFE\xFE", "\xBB\xBF"}) {
    EXPECT_FALSE(HasByteOrderMark(plain)) << plain;
  }
}

TEST(ProfileParser, DecodesUtf16ToUtf8) {
  // "é" and a surrogate pair (U+1F600), then a lone surrogate.
  const std::string le("\xFF\xFE\xE9\x00\x3D\xD8\x00\xDE\x00\xD8", 10);
  EXPECT_EQ(DecodeProfileText(le), "\xC3\xA9\xF0\x9F\x98\x80\xEF\xBF\xBD");
  const std::string be("\xFE\xFF\x00\xE9\x00", 5);  // odd last byte dropped
  EXPECT_EQ(DecodeProfileText(be), "\xC3\xA9");
  EXPECT_EQ(DecodeProfileText("\xEF\xBB"), "\xEF\xBB");  // no whole mark
}

}  // namespace
}  // namespace moxtrace::platform
