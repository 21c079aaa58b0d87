// Bounded formatting of single numbers.
#include "tools/callmodel/FormatNumber.h"

#include <cstddef>

namespace moxtrace::reading {

std::string Count(uint32_t value) { return std::to_string(value); }

std::string Percent(uint32_t value) { return std::to_string(value) + " %"; }

std::string Hex(uint32_t value) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "0x00000000";
  // Filled from the last digit back, so leading zeros stay in place: 0x2A puts 'a' at index 9 and
  // '2' at index 8, giving "0x0000002a".
  for (std::size_t i = 9; i >= 2; --i) {
    text[i] = kDigits[value & 0xFu];
    value >>= 4;
  }
  return text;
}

}  // namespace moxtrace::reading
