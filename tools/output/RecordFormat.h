// The output form of `moxlog decode`: how one record becomes bytes of
// standard output. The form is chosen once, on the command line (cli/), as
// one object that the batches, on every worker, and the scanner's printer
// call; each form is a file of its own here.
#ifndef MOXTRACE_TOOLS_OUTPUT_RECORDFORMAT_H_
#define MOXTRACE_TOOLS_OUTPUT_RECORDFORMAT_H_

#include <cstdint>
#include <optional>
#include <string_view>

#include "tools/output/ByteBuffer.h"
#include "tools/record/ParsedLine.h"

namespace moxtrace::tools {

// A record as an output form sees it. Only the fields that the form reads
// (below) need be filled in.
struct PrintedRecord {
  std::string_view file;                   // as named on the command line
  std::optional<std::string_view> module;  // from the file name, when it tells
  uint64_t offset = 0;                     // of the record's length field
  std::string_view line;                   // the whole trace line
  ParsedLine parsed;                       // its time and message
};

namespace output {

class RecordFormat {
 public:
  virtual ~RecordFormat() = default;

  // Whether the form reads `parsed` (the filter may have it parsed anyway).
  virtual bool readsParsedLine() const = 0;
  // Whether it reads `file`, `module` and `offset`.
  virtual bool readsSource() const = 0;
  // Whether a record's output is its trace line byte for byte, so that a
  // batch may copy the line rather than call Append for each record.
  virtual bool copiesLine() const { return false; }

  // Appends the record's output to `out`. Called on many threads at once,
  // each with a buffer of its own: a form holds no state that changes.
  virtual void Append(const PrintedRecord& record, ByteBuffer* out) const = 0;
};

}  // namespace output
}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_OUTPUT_RECORDFORMAT_H_
