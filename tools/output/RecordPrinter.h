// Writes deciphered records to the output one at a time, in the output form
// chosen for the command: the scanner's records, where the batches write
// theirs a batch at a time.
#ifndef MOXTRACE_TOOLS_OUTPUT_RECORDPRINTER_H_
#define MOXTRACE_TOOLS_OUTPUT_RECORDPRINTER_H_

#include <cstdio>

#include "tools/output/ByteBuffer.h"
#include "tools/output/RecordFormat.h"

namespace moxtrace::tools {

class RecordPrinter {
 public:
  // `out` must stay open and `format` live while the printer is used.
  RecordPrinter(std::FILE* out, const output::RecordFormat& format)
      : out_(out), format_(format) {}

  const output::RecordFormat& format() const { return format_; }

  void Print(const PrintedRecord& record);
  // The record's output, valid until the next call; the caller writes it.
  std::string_view Format(const PrintedRecord& record);

 private:
  std::FILE* out_;
  const output::RecordFormat& format_;
  output::ByteBuffer buffer_;  // one record's output, reused
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_OUTPUT_RECORDPRINTER_H_
