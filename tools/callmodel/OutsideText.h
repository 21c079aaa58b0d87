// Text that comes from outside the reader (file names, what a log holds)
// made safe for where it goes: a terminal, or a file declared UTF-8. Both
// walk the text as UTF-8, taking each stretch of bytes that is not UTF-8 as
// one bad sequence (the longest start of a valid sequence, or one byte).
#ifndef MOXTRACE_TOOLS_CALLMODEL_OUTSIDETEXT_H_
#define MOXTRACE_TOOLS_CALLMODEL_OUTSIDETEXT_H_

#include <cstddef>
#include <string>
#include <string_view>

namespace moxtrace::reading {

// For a terminal: control characters (C0, DEL and C1) and bytes that are not
// UTF-8 as \xNN, so that a name can neither move the cursor nor start a line
// of its own; everything else unchanged.
std::string TerminalText(std::string_view text);

// Valid UTF-8: each bad sequence becomes U+FFFD.
std::string Utf8Text(std::string_view text);

}  // namespace moxtrace::reading

#endif  // MOXTRACE_TOOLS_CALLMODEL_OUTSIDETEXT_H_
