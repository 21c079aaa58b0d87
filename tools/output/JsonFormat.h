// The JSON output form: one object a line with "file", "module" (when
// known), "offset", "time" ("HH:MM:SS.mmm", null without a prefix) and
// "text" (the message); bytes that are not UTF-8 are shown as U+FFFD.
// Nothing is allocated beyond the buffer's growth.
#ifndef MOXTRACE_TOOLS_OUTPUT_JSONFORMAT_H_
#define MOXTRACE_TOOLS_OUTPUT_JSONFORMAT_H_

#include <optional>
#include <string>

#include "tools/output/RecordFormat.h"

namespace moxtrace::tools::output {

class JsonFormat final : public RecordFormat {
 public:
  bool readsParsedLine() const override { return true; }
  bool readsSource() const override { return true; }
  void Append(const PrintedRecord& record, ByteBuffer* out) const override;
  // The "client" field of every line (a fleet's loader groups by it);
  // none: no field. Set once, before any record is formatted.
  void SetClient(std::optional<std::string> client) { client_ = std::move(client); }

 private:
  std::optional<std::string> client_;
};

}  // namespace moxtrace::tools::output

#endif  // MOXTRACE_TOOLS_OUTPUT_JSONFORMAT_H_
