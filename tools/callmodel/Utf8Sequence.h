// The one UTF-8 rule of the readers: how long the sequence at a place is,
// and whether it is a whole character (no overlong forms, no surrogates,
// nothing above U+10FFFF). Inline, so that moxlog's JSON text, which does
// not link the report reader, takes it from here too.
#ifndef MOXTRACE_TOOLS_CALLMODEL_UTF8SEQUENCE_H_
#define MOXTRACE_TOOLS_CALLMODEL_UTF8SEQUENCE_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace moxtrace::reading {

// How a byte may start a sequence: its length, and the range its second
// byte must fall in (the later bytes are always 80..BF).
struct Utf8Lead {
  uint8_t length;  // 0: not a lead byte
  uint8_t low;
  uint8_t high;
};

inline Utf8Lead Utf8LeadOf(uint8_t b) {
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

// The length of the sequence at `at` (`at` < `text.size()`), which is
// `text.size() - at` at most: the whole character, or the longest start of
// one (at least one byte) that is not. `*valid` says which.
inline std::size_t Utf8SequenceAt(std::string_view text, std::size_t at, bool* valid) {
  const auto byte = [&text](std::size_t i) { return static_cast<uint8_t>(text[i]); };
  const Utf8Lead lead = Utf8LeadOf(byte(at));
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
      break;
    }
    ++taken;
  }
  *valid = taken == lead.length;
  return taken;
}

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_UTF8SEQUENCE_H_
