// Bounded formatting of single numbers.
#include "report/reading/FormatNumber.h"

#include <cstdio>

namespace moxtrace::reading {

// Turns single unsigned 32-bit values into display text: plain decimal, decimal with a percent
// sign, or lowercase hexadecimal padded to eight digits.
std::string Count(uint32_t value) { return std::to_string(value); }

std::string Percent(uint32_t value) { return std::to_string(value) + " %"; }

std::string Hex(uint32_t value) {
  char text[16];
  (void)std::snprintf(text, sizeof text, "0x%08x", static_cast<unsigned>(value));
  return text;
}

}  // namespace moxtrace::reading
