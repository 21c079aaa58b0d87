// Plain and JSON output of records.
#include "tools/RecordPrinter.h"

#include <nlohmann/json.hpp>
#include <string>

namespace moxtrace::tools {

// Write errors stay in the stream's error flag, which the decode loop
// checks once at the end; a failed record is not worth a message of its own.
void RecordPrinter::Print(const PrintedRecord& record) {
  if (!json_) {
    (void)std::fwrite(record.line.data(), 1, record.line.size(), out_);
    return;
  }
  nlohmann::ordered_json object;
  object["file"] = std::string(record.file);
  if (record.module) {
    object["module"] = std::string(*record.module);
  }
  object["offset"] = record.offset;
  if (record.parsed.time) {
    object["time"] = FormatTimeOfDay(*record.parsed.time);
  } else {
    object["time"] = nullptr;
  }
  object["text"] = std::string(record.parsed.message);
  const std::string text =
      object.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  (void)std::fwrite(text.data(), 1, text.size(), out_);
  (void)std::fputc('\n', out_);
}

}  // namespace moxtrace::tools
