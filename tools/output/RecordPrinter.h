// Writes deciphered records to the output: the trace line byte for byte, or
// one JSON object a line.
#ifndef MOXTRACE_TOOLS_OUTPUT_RECORDPRINTER_H_
#define MOXTRACE_TOOLS_OUTPUT_RECORDPRINTER_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "tools/output/ByteBuffer.h"
#include "tools/record/ParsedLine.h"

namespace moxtrace::tools {

struct PrintedRecord {
  std::string_view file;                   // as named on the command line
  std::optional<std::string_view> module;  // from the file name, when it tells
  uint64_t offset = 0;                     // of the record's length field
  std::string_view line;                   // the whole trace line
  ParsedLine parsed;                       // its time and message
};

class RecordPrinter {
 public:
  // `out` must stay open while the printer is used.
  RecordPrinter(std::FILE* out, bool json) : out_(out), json_(json) {}

  // Plain: the trace line exactly as it was enciphered. JSON: an object
  // with "file", "offset", "time" ("HH:MM:SS.mmm", null without a prefix),
  // "text" (the message) and "module" when known; bytes that are not UTF-8
  // are shown as U+FFFD.
  void Print(const PrintedRecord& record);

 private:
  std::FILE* out_;
  bool json_;
  output::ByteBuffer buffer_;  // one JSON line, reused
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_OUTPUT_RECORDPRINTER_H_
