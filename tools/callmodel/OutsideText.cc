// One UTF-8 walk for the terminal and for files.
#include "tools/callmodel/OutsideText.h"

#include <cstdint>
#include <cstdio>

#include "tools/callmodel/Utf8Sequence.h"

namespace moxtrace::reading {
namespace {

void AppendHex(uint8_t byte, std::string& out) {
  // Four characters for \xNN and the terminator, exactly five.
  char text[5];
  (void)std::snprintf(text, sizeof text, "\\x%02X", byte);
  out += text;
}

}  // namespace

std::string TerminalText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    bool valid = false;
    const std::size_t n = Utf8SequenceAt(text, at, &valid);
    const auto first = static_cast<uint8_t>(text[at]);
    const bool control = n == 1 && (first < 0x20 || first == 0x7F);
    // U+0080 to U+009F, the C1 controls, are C2 80 to C2 9F.
    const bool c1 = n == 2 && first == 0xC2 && static_cast<uint8_t>(text[at + 1]) < 0xA0;
    // Control characters are valid UTF-8, so the valid flag alone would let them through. Each
    // byte is written on its own: C2 85 becomes \xC2\x85.
    if (!valid || control || c1) {
      for (std::size_t i = 0; i < n; ++i) {
        AppendHex(static_cast<uint8_t>(text[at + i]), out);
      }
    } else {
      out.append(text, at, n);
    }
    // The walk advances by whole sequences, so n must be at least 1 or the loop would not end.
    at += n;
  }
  return out;
}

std::string Utf8Text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    bool valid = false;
    const std::size_t n = Utf8SequenceAt(text, at, &valid);
    if (valid) {
      out.append(text, at, n);
    } else {
      // U+FFFD in UTF-8, once for a whole bad sequence. It takes three bytes, so the result can
      // outgrow the reserved size.
      out += "\xEF\xBF\xBD";
    }
    at += n;
  }
  return out;
}

}  // namespace moxtrace::reading
