// JSON strings written straight into an output buffer: the escapes of
// RFC 8259 in their short forms where there is one, other control
// characters as \u00XX, and each stretch of bytes that is not UTF-8 as one
// U+FFFD (the longest start of a valid sequence, or a single byte, as
// Unicode recommends). Text that is valid UTF-8 passes unchanged.
#ifndef MOXTRACE_TOOLS_OUTPUT_JSONTEXT_H_
#define MOXTRACE_TOOLS_OUTPUT_JSONTEXT_H_

#include <cstddef>
#include <string_view>

#include "tools/output/ByteBuffer.h"

namespace moxtrace::tools::output {

// The most bytes that AppendJsonString writes for `n` bytes of text: six
// for a control character, three for a replaced byte, two for the quotes.
constexpr std::size_t MaxJsonStringSize(std::size_t n) { return 6 * n + 2; }

// Appends `text` as a JSON string, quotes included.
void AppendJsonString(std::string_view text, ByteBuffer* out);

// Writes `text` as a JSON string, quotes included, at `out`, which has room
// for MaxJsonStringSize(text.size()) bytes; returns the end.
char* WriteJsonString(std::string_view text, char* out);

}  // namespace moxtrace::tools::output

#endif  // MOXTRACE_TOOLS_OUTPUT_JSONTEXT_H_
