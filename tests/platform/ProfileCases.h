// INI texts and what the Win32 private-profile functions make of them, as
// measured with the real GetPrivateProfileStringA (256-character buffer, ""
// default) and GetPrivateProfileIntA (default 4). Both the pure reader and
// the platform's file reader are held to this table.
#ifndef MOXTRACE_TESTS_PLATFORM_PROFILECASES_H_
#define MOXTRACE_TESTS_PLATFORM_PROFILECASES_H_

#include <string>

namespace moxtrace::test {

using namespace std::string_literals;

// Pairs small INI texts with one query each and the two answers expected for it, as a string and
// as an integer. The rows do not depend on one another, and they are grouped by what they probe:
// names, values, quotes, comments, line ends, repeats, byte order marks, lengths and numbers. Both
// answers come from the same entry but part where it holds no number: an empty string goes with
// the default 4, while text without leading digits goes with 0. A reader under test has to match
// both.
struct ProfileCase {
  // Says in a few words which behaviour the row pins down.
  const char* what;
  // A row with a NUL inside also needs the `s` suffix on its literal. Without it the conversion
  // from a plain literal stops at the first NUL, and "[s]\nk\0x=3\n" would shrink to "[s]\nk", a
  // key without '='.
  std::string text;  // std::string, so that cases can hold NUL bytes
  // The name as asked for, which may differ from the text in case and in outer blanks: " s\t"
  // finds [s]. An empty name reaches the keys before the first header, but not those under a later
  // "[]".
  std::string section;
  // Matched without regard to case or outer blanks. The first match decides, even if it has no
  // value: after a bare "k" line, "k=5" is not reached.
  std::string key;
  // Holds 255 characters at most, since the buffer of 256 also takes the closing NUL: a value of
  // 300 comes back as 255. A missing entry and an empty value both give "", so this field alone
  // cannot tell them apart.
  std::string string;  // what GetPrivateProfileStringA gives
  // Numbers wrap at 32 bits instead of stopping at the limit: 99999999999 less 23 times 2^32
  // leaves 1215752191, and 4294967295 becomes -1. The 30-character buffer holds 29 characters and
  // a NUL, so 28 zeros and a 5 give 5, while 29 zeros and a 5 give 0.
  int integer;         // what GetPrivateProfileIntA gives with default 4
};

// Builds the long names, values and digit runs, so that a row shows its length as a number and a
// limit can be probed one character to either side.
inline std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// Some literals are split in two because an escape would swallow the digit after it: "\x1a"
// followed by 5 would be read as one hex escape, and "\0" followed by 2 as the octal \02. Keep the
// split when adding such rows. The smallest integer is written as -2147483647 - 1 because
// 2147483648 does not fit a 32-bit int before the sign is applied. `inline` lets several sources
// include the header and share one array.
inline const ProfileCase kProfileCases[] = {
    // Names
    {"plain", "[S]\nk=v\n", "S", "k", "v", 0},
    {"section case", "[GlobalInfo]\nk=1\n", "GLOBALINFO", "k", "1", 1},
    {"key case", "[s]\nTraceLevel=2\n", "s", "tracelevel", "2", 2},
    {"blanks around names", "[ \ts \t]\n \t k \t= 3\n", "s", "k", "3", 3},
    {"blanks around the query", "[s]\nk=3\n", " s\t", "\tk ", "3", 3},
    {"missing section", "[s]\nk=1\n", "t", "k", "", 4},
    {"missing key", "[s]\nk=1\n", "s", "j", "", 4},
    {"empty text", "", "s", "k", "", 4},
    {"section text after the bracket", "[s] junk\nk=1\n", "s", "k", "1", 1},
    {"section name runs to the last bracket", "[s]x]\nk=1\n", "s]x", "k", "1", 1},
    {"name with a bracket is not the short name", "[s]x]\nk=1\n", "s", "k", "", 4},
    {"unclosed bracket is a key line", "[s]\n[t\nk=2\n", "s", "k", "2", 2},
    {"name cut at NUL", "[s]\nk\0x=3\n"s, "s", "k", "3", 3},
    // Values
    {"blanks around value", "[s]\nk= \t open \t\n", "s", "k", "open", 0},
    {"VT FF and Ctrl-Z are blanks",
     "[s]\nk=\v\f\x1a"
     "5\x1a\f\v\n",
     "s", "k", "5", 5},
    {"NBSP is no blank",
     "[s]\nk=\xA0"
     "5\n",
     "s", "k",
     "\xA0"
     "5",
     0},
    {"text after a value stays", "[s]\nk=open ; on\n", "s", "k", "open ; on", 0},
    {"inner blanks stay", "[s]\nk=a \t b\n", "s", "k", "a \t b", 0},
    {"value cut at NUL",
     "[s]\nk=1\0"
     "2\n"s,
     "s", "k", "1", 1},
    {"value starting with NUL is empty",
     "[s]\nk=\0"
     "2\n"s,
     "s", "k", "", 4},
    {"empty value", "[s]\nk=\n", "s", "k", "", 4},
    {"key without '='", "[s]\nk\n", "s", "k", "", 4},
    {"key without '=' hides a later one", "[s]\nk\nk=5\n", "s", "k", "", 4},
    {"second '=' is value", "[s]\nk=a=b\n", "s", "k", "a=b", 0},
    // Quotes
    {"double quotes", "[s]\nk=\"x y\"\n", "s", "k", "x y", 0},
    {"single quotes", "[s]\nk='x'\n", "s", "k", "x", 0},
    {"quotes keep inner blanks", "[s]\nk= \" x \" \n", "s", "k", " x ", 0},
    {"mixed quotes stay", "[s]\nk=\"x'\n", "s", "k", "\"x'", 0},
    {"unmatched opening quote", "[s]\nk=\"x\n", "s", "k", "\"x", 0},
    {"unmatched closing quote", "[s]\nk=x\"\n", "s", "k", "x\"", 0},
    {"lone quote", "[s]\nk=\"\n", "s", "k", "\"", 0},
    {"empty quotes", "[s]\nk=\"\"\n", "s", "k", "", 4},
    {"only the outer pair goes", "[s]\nk=\"a\"b\"\n", "s", "k", "a\"b", 0},
    {"quoted number", "[s]\nk=\"12\"\n", "s", "k", "12", 12},
    // Comments are keys of their own
    {"semicolon line", "[s]\n;k=1\nk=2\n", "s", "k", "2", 2},
    {"hash line", "[s]\n#k=1\nk=2\n", "s", "k", "2", 2},
    {"commented header", "[s]\n;[t]\nk=2\n", "s", "k", "2", 2},
    // Line ends
    {"CR LF", "[s]\r\nk=1\r\nj=2\r\n", "s", "j", "2", 2},
    {"lone CR", "[s]\rk=1\rj=2\r", "s", "j", "2", 2},
    {"mixed and blank lines", "[s]\n\r\n\r\rk=1\n\n\nj=2", "s", "j", "2", 2},
    {"no final line end", "[s]\nk=7", "s", "k", "7", 7},
    // Repeats and order
    {"duplicate key: first wins", "[s]\nk=1\nK=2\n", "s", "k", "1", 1},
    {"duplicate section: only the first", "[s]\nk=1\n[t]\n[S]\nj=2\n", "s", "j", "", 4},
    {"duplicate section: first has it", "[s]\nk=1\n[S]\nk=2\n", "s", "k", "1", 1},
    {"key before any section", "k=1\n[s]\nj=2\n", "s", "k", "", 4},
    {"key before any section is in section \"\"", "k=1\n[s]\n", "", "k", "1", 1},
    {"empty section name is not the leading one", "[s]\n[]\nk=1\n", "", "k", "", 4},
    // Byte order marks
    {"UTF-8 BOM", "\xEF\xBB\xBF[s]\nk=1\n", "s", "k", "1", 1},
    {"BOM inside a value stays",
     "[s]\nk=\xEF\xBB\xBF"
     "2\n",
     "s", "k",
     "\xEF\xBB\xBF"
     "2",
     0},
    {"UTF-16LE",
     "\xFF\xFE[\0s\0]\0\n\0k\0=\0"
     "7\0\n\0"s,
     "s", "k", "7", 7},
    {"UTF-16BE",
     "\xFE\xFF\0[\0s\0]\0\n\0k\0=\0"
     "8\0\n"s,
     "s", "k", "8", 8},
    // Lengths
    {"value cut to 255", "[s]\nk=" + Repeat('a', 300) + "\n", "s", "k", Repeat('a', 255),
     0},
    {"value of 255 whole", "[s]\nk=" + Repeat('a', 255) + "\n", "s", "k",
     Repeat('a', 255), 0},
    {"quoted 254", "[s]\nk=\"" + Repeat('a', 254) + "\"\n", "s", "k", Repeat('a', 254),
     0},
    // The closing quote is the 256th character: Win32 drops a character of
    // the value in its place.
    {"quoted 255", "[s]\nk=\"" + Repeat('a', 255) + "\"\n", "s", "k", Repeat('a', 254),
     0},
    {"quoted 256", "[s]\nk=\"" + Repeat('a', 256) + "\"\n", "s", "k", Repeat('a', 255),
     0},
    {"long line of another key", "[s]\n" + Repeat('x', 5000) + "=1\nk=2\n", "s", "k", "2",
     2},
    {"long section name", "[" + Repeat('S', 400) + "]\nk=9\n", Repeat('S', 400), "k", "9",
     9},
    // Numbers, as GetPrivateProfileIntA reads them
    {"plus sign", "[s]\nk=+5\n", "s", "k", "+5", 5},
    {"minus sign", "[s]\nk=-3\n", "s", "k", "-3", -3},
    {"blanks around number", "[s]\nk= 7 \n", "s", "k", "7", 7},
    {"blank inside quotes", "[s]\nk=\" 9\"\n", "s", "k", " 9", 9},
    {"control characters before number",
     "[s]\nk=\x01"
     "5\n",
     "s", "k",
     "\x01"
     "5",
     5},
    {"hex", "[s]\nk=0x10\n", "s", "k", "0x10", 16},
    {"hex upper digits", "[s]\nk=0xfF\n", "s", "k", "0xfF", 255},
    {"hex needs lower x", "[s]\nk=0X10\n", "s", "k", "0X10", 0},
    {"negative hex", "[s]\nk=-0x10\n", "s", "k", "-0x10", -16},
    {"octal", "[s]\nk=0o17\n", "s", "k", "0o17", 15},
    {"binary", "[s]\nk=0b101\n", "s", "k", "0b101", 5},
    {"bare prefix", "[s]\nk=0x\n", "s", "k", "0x", 0},
    {"leading zero is decimal", "[s]\nk=010\n", "s", "k", "010", 10},
    {"trailing garbage", "[s]\nk=12abc\n", "s", "k", "12abc", 12},
    {"second number ignored", "[s]\nk=1 2\n", "s", "k", "1 2", 1},
    {"no digits", "[s]\nk=abc\n", "s", "k", "abc", 0},
    {"lone sign", "[s]\nk=-\n", "s", "k", "-", 0},
    {"two signs", "[s]\nk=+-5\n", "s", "k", "+-5", 0},
    {"overflow wraps", "[s]\nk=99999999999\n", "s", "k", "99999999999", 1215752191},
    {"below INT_MIN wraps", "[s]\nk=-2147483649\n", "s", "k", "-2147483649", 2147483647},
    {"2^31 wraps negative", "[s]\nk=2147483648\n", "s", "k", "2147483648",
     -2147483647 - 1},
    {"2^32-1 is -1", "[s]\nk=4294967295\n", "s", "k", "4294967295", -1},
    {"long hex wraps", "[s]\nk=0xfffffffff\n", "s", "k", "0xfffffffff", -1},
    // GetPrivateProfileIntA reads through a 30-character buffer.
    {"29 digits count", "[s]\nk=" + Repeat('0', 28) + "5\n", "s", "k",
     Repeat('0', 28) + "5", 5},
    {"30th digit is lost", "[s]\nk=" + Repeat('0', 29) + "5\n", "s", "k",
     Repeat('0', 29) + "5", 0},
};

}  // namespace moxtrace::test

#endif  // MOXTRACE_TESTS_PLATFORM_PROFILECASES_H_
