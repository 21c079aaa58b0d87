// Records one at a time, through the form that the batches use too, so
// that both paths write the same bytes.
#include "tools/output/RecordPrinter.h"

namespace moxtrace::tools {

// Write errors stay in the stream's error flag, which the decode loop
// checks once at the end; a failed record is not worth a message of its own.
void RecordPrinter::Print(const PrintedRecord& record) {
  buffer_.Clear();
  format_.Append(record, &buffer_);
  (void)std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
}

std::string_view RecordPrinter::Format(const PrintedRecord& record) {
  buffer_.Clear();
  format_.Append(record, &buffer_);
  return buffer_.view();
}

}  // namespace moxtrace::tools
