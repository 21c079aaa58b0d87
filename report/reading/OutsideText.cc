// One UTF-8 walk for the terminal and for files.
#include "report/reading/OutsideText.h"

#include <cstdint>
#include <cstdio>

namespace moxtrace::reading {
namespace {

// Makes text of uncertain encoding fit to print on a terminal or to store as valid UTF-8.
// Utf8SequenceAt takes the expected length and the second byte's range from LeadOf, then reports
// how many bytes to consume and whether they form a whole sequence. TerminalText and Utf8Text both
// advance by that count; the first escapes bad bytes and control characters, the second replaces
// bad sequences and keeps controls.
struct Lead {
  uint8_t length;  // 0: not a lead byte
  uint8_t low;     // the range of the second byte; later ones are 80..BF
  uint8_t high;
};

// Bytes 80 to C1 and F5 to FF fall through to length 0: continuation bytes, leads of overlong
// forms, and leads beyond Unicode's range.
Lead LeadOf(uint8_t b) {
  if (b < 0x80) {
    return {1, 0, 0};
  }
  if (b >= 0xC2 && b <= 0xDF) {
    return {2, 0x80, 0xBF};
  }
  if (b == 0xE0) {
    return {3, 0xA0, 0xBF};
  }
  if (b == 0xED) {
    return {3, 0x80, 0x9F};  // no surrogates
  }
  if (b >= 0xE1 && b <= 0xEF) {
    return {3, 0x80, 0xBF};
  }
  if (b == 0xF0) {
    return {4, 0x90, 0xBF};
  }
  if (b >= 0xF1 && b <= 0xF3) {
    return {4, 0x80, 0xBF};
  }
  if (b == 0xF4) {
    return {4, 0x80, 0x8F};  // nothing above U+10FFFF
  }
  return {0, 0, 0};
}

void AppendHex(uint8_t byte, std::string& out) {
  char text[5];
  (void)std::snprintf(text, sizeof text, "\\x%02X", byte);
  out += text;
}

}  // namespace

// The position must lie inside the text. The result is at least 1, so the callers' loops always
// move on.
std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, bool* valid) {
  const auto byte = [&text](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  const Lead lead = LeadOf(byte(at));
  if (lead.length <= 1) {
    *valid = lead.length == 1;
    return 1;
  }
  std::size_t taken = 1;
  while (taken < lead.length && at + taken < text.size()) {
    const uint8_t next = byte(at + taken);
    const uint8_t low = taken == 1 ? lead.low : 0x80;
    const uint8_t high = taken == 1 ? lead.high : 0xBF;
    if (next < low || next > high) {
      // The byte that does not fit is left for the next call: E2 82 41 consumes two bytes as
      // invalid, and 41 is then read as "A".
      break;
    }
    ++taken;
  }
  *valid = taken == lead.length;
  return taken;
}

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
    // Tabs and newlines are controls too, so a newline comes out as \x0A and the result stays on
    // one line.
    if (!valid || control || c1) {
      for (std::size_t i = 0; i < n; ++i) {
        AppendHex(static_cast<uint8_t>(text[at + i]), out);
      }
    } else {
      out.append(text, at, n);
    }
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
      // U+FFFD stands once for each invalid sequence, not for each of its bytes.
      out += "\xEF\xBF\xBD";
    }
    at += n;
  }
  return out;
}

}  // namespace moxtrace::reading
