// The plain output form: each record's trace line byte for byte, as it was
// enciphered.
#ifndef MOXTRACE_TOOLS_OUTPUT_PLAINFORMAT_H_
#define MOXTRACE_TOOLS_OUTPUT_PLAINFORMAT_H_

#include "tools/output/RecordFormat.h"

namespace moxtrace::tools::output {

class PlainFormat final : public RecordFormat {
 public:
  bool readsParsedLine() const override { return false; }
  bool readsSource() const override { return false; }
  bool copiesLine() const override { return true; }
  void Append(const PrintedRecord& record, ByteBuffer* out) const override {
    out->Append(record.line);
  }
};

}  // namespace moxtrace::tools::output

#endif  // MOXTRACE_TOOLS_OUTPUT_PLAINFORMAT_H_
