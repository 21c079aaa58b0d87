// Escaping for the page, over valid UTF-8 only.
#include "tools/report/HtmlEscape.h"

#include "tools/callmodel/OutsideText.h"

namespace moxtrace::tools {

// Prepares text for two places in the page that need different escaping. HtmlEscape makes the text
// valid UTF-8 first and then replaces single bytes; that order lets it go byte by byte, because in
// valid UTF-8 the bytes of a longer character are all 0x80 or above and cannot be mistaken for
// markup. ScriptSafeJson is for JSON inside a script element, where browsers do not decode
// entities, so HtmlEscape would change the data there. It neither checks nor repairs its input,
// which must already be JSON.
std::string HtmlEscape(std::string_view text) {
  const std::string valid = reading::Utf8Text(text);
  std::string escaped;
  // The least that is needed, as each byte gives at least one; entities make the string grow
  // beyond it.
  escaped.reserve(valid.size());
  for (const char c : valid) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        // The cast matters where char is signed: bytes from 0x80 up would be negative, count as
        // less than 0x20, and turn each accented letter into replacement characters. A carriage
        // return is among the characters replaced, so a text with CR LF line ends shows U+FFFD
        // before each line feed.
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') ||
            c == '\x7F') {
          escaped += "\xEF\xBF\xBD";
        } else {
          escaped += c;
        }
    }
  }
  return escaped;
}

std::string ScriptSafeJson(std::string_view json) {
  std::string safe;
  safe.reserve(json.size());
  for (const char c : json) {
    if (c == '<') {
      safe += "\\u003c";
    } else {
      safe += c;
    }
  }
  return safe;
}

}  // namespace moxtrace::tools
