// How the Windows programs of the interop test print bytes, so that nothing on the way
// through Wine and the C runtime's text mode can change them: every value as
// lower-case hex digits, one answer a line.
#ifndef MOXTRACE_TESTS_WINDOWS_WINEOUTPUT_H_
#define MOXTRACE_TESTS_WINDOWS_WINEOUTPUT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace moxtrace::test {

// What each of them prints last when it has done all its work; the Wine
// runner repeats a run that died after it only.
inline constexpr const char* kProgramDone = "[  PASSED  ] done";

inline std::string ToHex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(2 * bytes.size());
  for (char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    hex += kDigits[byte >> 4];
    hex += kDigits[byte & 15];
  }
  return hex;
}

inline std::string FromHex(std::string_view hex) {
  auto value = [](char c) { return c <= '9' ? c - '0' : c - 'a' + 10; };
  std::string bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    bytes += static_cast<char>(value(hex[i]) << 4 | value(hex[i + 1]));
  }
  return bytes;
}

}  // namespace moxtrace::test

#endif  // MOXTRACE_TESTS_WINDOWS_WINEOUTPUT_H_
