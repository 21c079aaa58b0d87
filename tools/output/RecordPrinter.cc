// Plain and JSON output of records, one at a time, through the formatter
// that the batches use too, so that both paths write the same bytes.
#include "tools/output/RecordPrinter.h"

#include "tools/output/RecordText.h"

namespace moxtrace::tools {

// Write errors stay in the stream's error flag, which the decode loop
// checks once at the end; a failed record is not worth a message of its own.
void RecordPrinter::Print(const PrintedRecord& record) {
  if (!json_) {
    (void)std::fwrite(record.line.data(), 1, record.line.size(), out_);
    return;
  }
  buffer_.Clear();
  output::AppendJsonRecord(record, &buffer_);
  (void)std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
}

}  // namespace moxtrace::tools
