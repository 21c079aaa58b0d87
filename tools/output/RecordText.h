// A record as the reader prints it, appended to an output buffer: the trace
// line byte for byte, or one JSON object a line with "file", "module" (when
// known), "offset", "time" ("HH:MM:SS.mmm", null without a prefix) and
// "text" (the message). Nothing is allocated beyond the buffer's growth.
#ifndef MOXTRACE_TOOLS_OUTPUT_RECORDTEXT_H_
#define MOXTRACE_TOOLS_OUTPUT_RECORDTEXT_H_

#include "tools/output/ByteBuffer.h"
#include "tools/output/RecordPrinter.h"

namespace moxtrace::tools::output {

void AppendPlainRecord(const PrintedRecord& record, ByteBuffer* out);
void AppendJsonRecord(const PrintedRecord& record, ByteBuffer* out);

}  // namespace moxtrace::tools::output

#endif  // MOXTRACE_TOOLS_OUTPUT_RECORDTEXT_H_
