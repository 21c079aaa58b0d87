// A first reading of the Win32 private-profile rules: names matched without
// regard to case, blanks around names and values dropped, one pair of
// matching quotes around a value removed, ';' comment lines, LF, CR LF and
// lone CR line ends.
#include "platform/posix/ProfileParser.h"

#include <cctype>
#include <cstdint>

namespace moxtrace::platform {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Calls `line` for each line of `text`, whatever its line end.
template <typename F>
void ForEachLine(std::string_view text, F&& line) {
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    if (!line(text.substr(start, end - start))) return;
    start = end;
    if (start < text.size() && text[start] == '\r') ++start;
    if (start < text.size() && text[start] == '\n') ++start;
  }
}

}  // namespace

std::optional<std::string> FindProfileValue(std::string_view text,
                                            std::string_view section,
                                            std::string_view key) {
  std::optional<std::string> found;
  bool inSection = false;
  ForEachLine(text, [&](std::string_view raw) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == ';') return true;
    if (line.front() == '[') {
      std::size_t close = line.find(']');
      std::string_view name = line.substr(
          1, close == std::string_view::npos ? line.size() - 1 : close - 1);
      inSection = EqualsIgnoringCase(Trim(name), section);
      return true;
    }
    if (!inSection) return true;
    std::size_t eq = line.find('=');
    std::string_view name = Trim(line.substr(0, eq));
    if (!EqualsIgnoringCase(name, key)) return true;
    std::string_view value =
        eq == std::string_view::npos ? std::string_view{} : Trim(line.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    found = std::string(value);
    return false;
  });
  return found;
}

int ParseProfileInt(std::string_view value) {
  // Decimal digits after an optional sign; stops at the first other character.
  std::size_t i = 0;
  bool negative = false;
  if (i < value.size() && (value[i] == '-' || value[i] == '+')) {
    negative = value[i] == '-';
    ++i;
  }
  uint32_t n = 0;
  for (; i < value.size() && std::isdigit(static_cast<unsigned char>(value[i])); ++i) {
    n = n * 10u + static_cast<uint32_t>(value[i] - '0');
  }
  if (negative) n = 0u - n;
  return static_cast<int>(n);
}

}  // namespace moxtrace::platform
