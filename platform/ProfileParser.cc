// The Win32 private-profile rules over the text of a file. Each rule here was
// checked against the real GetPrivateProfileStringA and GetPrivateProfileIntA;
// the INI corpus test keeps the two in step.
#include "platform/ProfileParser.h"

#include <cstdint>

namespace moxtrace::platform {
namespace {

// Win32's blanks: the C white-space characters and Ctrl-Z, the DOS end of
// file that editors once left behind.
bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) {
    s.remove_prefix(1);
  }
  while (!s.empty() && IsBlank(s.back())) {
    s.remove_suffix(1);
  }
  return s;
}

// Win32 keeps names and values as zero-terminated text.
std::string_view CutAtNul(std::string_view s) { return s.substr(0, s.find('\0')); }

char LowerAscii(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) {
      return false;
    }
  }
  return true;
}

void AppendUtf8(std::string& out, uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

// UTF-16 code units after the byte order mark, to UTF-8. An odd last byte is
// dropped; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::string_view bytes, bool bigEndian) {
  auto unit = [&](std::size_t i) {
    auto hi = static_cast<unsigned char>(bytes[bigEndian ? i : i + 1]);
    auto lo = static_cast<unsigned char>(bytes[bigEndian ? i + 1 : i]);
    return static_cast<uint32_t>(hi << 8 | lo);
  };
  std::string out;
  out.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t code = unit(i);
    if (code >= 0xD800 && code < 0xDC00 && i + 3 < bytes.size() &&
        unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
      code = 0x10000 + ((code - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
      i += 2;
    } else if (code >= 0xD800 && code < 0xE000) {
      code = 0xFFFD;
    }
    AppendUtf8(out, code);
  }
  return out;
}

// Calls `line` with each line of `text`, trimmed, skipping empty ones, until
// it returns false. Any run of CR and LF ends a line.
template <typename F>
void ForEachLine(std::string_view text, F&& line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view trimmed = Trim(text.substr(start, end - start));
    if (!trimmed.empty() && !line(trimmed)) {
      return;
    }
    start = text.find_first_not_of("\r\n", end);
    if (start == std::string_view::npos) {
      return;
    }
  }
}

// The name of a section header line, or nullopt for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
  if (line.front() != '[') {
    return std::nullopt;
  }
  std::size_t close = line.rfind(']');
  if (close == 0 || close == std::string_view::npos) {
    return std::nullopt;
  }
  return CutAtNul(Trim(line.substr(1, close - 1)));
}

}  // namespace

bool HasByteOrderMark(std::string_view bytes) {
  return bytes.substr(0, 3) == "\xEF\xBB\xBF" || bytes.substr(0, 2) == "\xFF\xFE" ||
         bytes.substr(0, 2) == "\xFE\xFF";
}

std::string DecodeProfileText(std::string_view bytes) {
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") {
    return std::string(bytes.substr(3));
  }
  if (bytes.substr(0, 2) == "\xFF\xFE") {
    return Utf16ToUtf8(bytes.substr(2), false);
  }
  if (bytes.substr(0, 2) == "\xFE\xFF") {
    return Utf16ToUtf8(bytes.substr(2), true);
  }
  return std::string(bytes);
}

std::optional<std::string> FindProfileValue(std::string_view text,
                                            std::string_view section,
                                            std::string_view key) {
  section = Trim(section);
  key = Trim(key);
  std::optional<std::string> found;
  bool inSection = section.empty();  // keys before any header: section ""
  bool seenSection = inSection;
  ForEachLine(text, [&](std::string_view line) {
    if (std::optional<std::string_view> name = SectionName(line)) {
      // Only the first section of the name is searched.
      if (seenSection) {
        return false;
      }
      inSection = seenSection = EqualsIgnoringCase(*name, section);
      return true;
    }
    if (!inSection) {
      return true;
    }
    std::size_t eq = line.find('=');
    std::string_view name = CutAtNul(Trim(line.substr(0, eq)));
    if (!EqualsIgnoringCase(name, key)) {
      return true;
    }
    if (eq != std::string_view::npos) {
      found = std::string(CutAtNul(Trim(line.substr(eq + 1))));
    }
    return false;  // the first key of the name decides, value or not
  });
  return found;
}

std::string CopyProfileEntry(std::string_view value, std::size_t bufferChars) {
  if (bufferChars == 0) {
    return {};
  }
  bool quoted = value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                value.back() == value.front();
  if (quoted) {
    value.remove_prefix(1);
  }
  std::string copied(value.substr(0, bufferChars - 1));
  if (quoted && value.size() <= bufferChars && !copied.empty()) {
    copied.pop_back();
  }
  return copied;
}

int ParseProfileInt(std::string_view value) {
  std::size_t i = 0;
  while (i < value.size() && static_cast<unsigned char>(value[i]) <= ' ') {
    ++i;
  }
  bool negative = false;
  if (i < value.size() && (value[i] == '+' || value[i] == '-')) {
    negative = value[i] == '-';
    ++i;
  }
  uint32_t base = 10;
  if (value.size() - i >= 2 && value[i] == '0') {
    switch (value[i + 1]) {
      case 'x':
        base = 16;
        break;
      case 'o':
        base = 8;
        break;
      case 'b':
        base = 2;
        break;
      default:
        break;
    }
    if (base != 10) {
      i += 2;
    }
  }
  uint32_t n = 0;
  for (; i < value.size(); ++i) {
    char c = LowerAscii(value[i]);
    uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'z') {
      digit = static_cast<uint32_t>(c - 'a' + 10);
    } else {
      break;
    }
    if (digit >= base) {
      break;
    }
    n = n * base + digit;
  }
  if (negative) {
    n = 0u - n;
  }
  return static_cast<int>(n);
}

std::string ProfileString(std::string_view fileBytes, std::string_view section,
                          std::string_view key) {
  constexpr std::size_t kBufferChars = 256;
  std::optional<std::string> value =
      FindProfileValue(DecodeProfileText(fileBytes), section, key);
  return value ? CopyProfileEntry(*value, kBufferChars) : std::string();
}

std::string ProfilePath(std::string_view bytes, std::string_view section,
                        std::string_view key, std::size_t maxChars) {
  std::optional<std::string> value =
      FindProfileValue(DecodeProfileText(bytes), section, key);
  if (!value) {
    return {};
  }
  // Three beyond: a quoted value that ends at the buffer's end loses its
  // last character, so that only a buffer this large shows every cut one.
  std::string copied = CopyProfileEntry(*value, maxChars + 3);
  // A lone surrogate of UTF-16 text comes out as U+FFFD: such a path would
  // name a file that the text does not.
  const bool utf16 = bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF";
  if (copied.size() > maxChars ||
      (utf16 && copied.find("\xEF\xBF\xBD") != std::string::npos)) {
    return {};
  }
  return copied;
}

int ProfileInt(std::string_view fileBytes, std::string_view section, std::string_view key,
               int fallback) {
  constexpr std::size_t kBufferChars = 30;
  std::optional<std::string> value =
      FindProfileValue(DecodeProfileText(fileBytes), section, key);
  if (!value) {
    return fallback;
  }
  std::string copied = CopyProfileEntry(*value, kBufferChars);
  return copied.empty() ? fallback : ParseProfileInt(copied);
}

}  // namespace moxtrace::platform
