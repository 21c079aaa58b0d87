// Escaping and UTF-8 checking in one pass over the bytes.
#include "tools/output/JsonText.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "tools/callmodel/Utf8Sequence.h"

namespace moxtrace::tools::output {
namespace {

constexpr char kHex[] = "0123456789abcdef";
constexpr char kReplacement[3] = {'\xEF', '\xBF', '\xBD'};  // U+FFFD

char* WriteReplacement(char* out) {
  std::memcpy(out, kReplacement, sizeof kReplacement);
  return out + sizeof kReplacement;
}

char* WriteAscii(uint8_t c, char* out) {
  switch (c) {
    case '"':
      *out++ = '\\';
      *out++ = '"';
      return out;
    case '\\':
      *out++ = '\\';
      *out++ = '\\';
      return out;
    case '\b':
      *out++ = '\\';
      *out++ = 'b';
      return out;
    case '\f':
      *out++ = '\\';
      *out++ = 'f';
      return out;
    case '\n':
      *out++ = '\\';
      *out++ = 'n';
      return out;
    case '\r':
      *out++ = '\\';
      *out++ = 'r';
      return out;
    case '\t':
      *out++ = '\\';
      *out++ = 't';
      return out;
    default:
      break;
  }
  if (c < 0x20) {
    out[0] = '\\';
    out[1] = 'u';
    out[2] = '0';
    out[3] = '0';
    out[4] = kHex[c >> 4];
    out[5] = kHex[c & 0xF];
    return out + 6;
  }
  *out++ = static_cast<char>(c);
  return out;
}

// Whether none of the eight bytes of `w` needs more than a copy: no control
// character, quote, backslash or byte above 0x7F. The tests for a zero byte
// and for a byte below 0x20 are the usual word-at-a-time ones; taken as a
// whole they have no false answers.
bool AllPlain(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ull;
  constexpr uint64_t kHigh = 0x8080808080808080ull;
  const uint64_t quote = w ^ (kOnes * '"');
  const uint64_t backslash = w ^ (kOnes * '\\');
  const uint64_t control = (w - kOnes * 0x20) & ~w;
  const uint64_t isQuote = (quote - kOnes) & ~quote;
  const uint64_t isBackslash = (backslash - kOnes) & ~backslash;
  return ((control | isQuote | isBackslash | w) & kHigh) == 0;
}

}  // namespace

char* WriteJsonString(std::string_view text, char* out) {
  const auto* p = reinterpret_cast<const uint8_t*>(text.data());
  const uint8_t* const end = p + text.size();
  *out++ = '"';
  while (p < end) {
    // Most of a trace line is plain ASCII: copied eight bytes at a time
    // until a block holds a byte that needs a look of its own.
    while (end - p >= 8) {
      uint64_t w = 0;
      std::memcpy(&w, p, sizeof w);
      if (!AllPlain(w)) {
        break;
      }
      std::memcpy(out, p, sizeof w);
      out += sizeof w;
      p += sizeof w;
    }
    if (p == end) {
      break;
    }
    const uint8_t c = *p;
    if (c < 0x80) {
      // Plain characters in a run: the common case.
      if (c >= 0x20 && c != '"' && c != '\\') {
        *out++ = static_cast<char>(c);
      } else {
        out = WriteAscii(c, out);
      }
      ++p;
      continue;
    }
    // A whole character is copied; the longest start of one that is not
    // (or a byte that starts none) is replaced, and the byte after it
    // starts afresh.
    bool valid = false;
    const std::size_t taken =
        reading::Utf8SequenceAt(std::string_view(reinterpret_cast<const char*>(p),
                                                 static_cast<std::size_t>(end - p)),
                                0, &valid);
    if (valid) {
      std::memcpy(out, p, taken);
      out += taken;
    } else {
      out = WriteReplacement(out);
    }
    p += taken;
  }
  *out++ = '"';
  return out;
}

void AppendJsonString(std::string_view text, ByteBuffer* out) {
  char* start = out->Reserve(MaxJsonStringSize(text.size()));
  out->Commit(static_cast<std::size_t>(WriteJsonString(text, start) - start));
}

}  // namespace moxtrace::tools::output
