// The `date` of --json lines: a log whose opens are noted ("MoxTrace:
// opened <YYYY-MM-DD> ...") gives each record after a note the note's day.
// The batches format records on many threads without knowing the notes
// before their chunk, so the day is put in on the decoding thread, in file
// order, one file's output at a time. A log without notes passes unchanged
// and uncopied.
#ifndef MOXTRACE_TOOLS_OUTPUT_JSONDATES_H_
#define MOXTRACE_TOOLS_OUTPUT_JSONDATES_H_

#include <string>
#include <string_view>

#include "tools/output/ByteBuffer.h"

namespace moxtrace::tools::output {

class JsonDates {
 public:
  // `lines`: whole JSON lines of JsonFormat, of one file, in its order.
  // Returns them with `"date":"YYYY-MM-DD",` before each `"time"` of a
  // record after an open note (the note's own line included); the view is
  // `lines` itself or points into `scratch`, valid until its next use.
  std::string_view Apply(std::string_view lines, ByteBuffer* scratch);

  // The day of the last note read, empty before the first.
  const std::string& date() const { return date_; }

 private:
  std::string date_;
};

}  // namespace moxtrace::tools::output

#endif  // MOXTRACE_TOOLS_OUTPUT_JSONDATES_H_
