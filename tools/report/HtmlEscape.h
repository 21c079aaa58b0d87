// Text from files and arguments put into the report page: markup characters
// as entities, bytes that are not UTF-8 as U+FFFD (the page is declared
// UTF-8), and control characters other than tab and line feed as U+FFFD.
#ifndef MOXTRACE_TOOLS_REPORT_HTMLESCAPE_H_
#define MOXTRACE_TOOLS_REPORT_HTMLESCAPE_H_

#include <string>
#include <string_view>

namespace moxtrace::tools {

// For element content and for attribute values in double or single quotes.
std::string HtmlEscape(std::string_view text);

// JSON text made safe inside <script type="application/json">: every "<"
// becomes \u003c, so that no "</script" or "<!--" can end the element. Only
// JSON strings can hold "<", so the JSON means the same.
std::string ScriptSafeJson(std::string_view json);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_HTMLESCAPE_H_
