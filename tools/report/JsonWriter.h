// A JSON writer for one line of `moxlog report --json`: keys and values go
// straight into a byte buffer in the order they are written, text from
// outside through the reader's escaping (tools/output/JsonText.h), so that a
// call costs a few microseconds and no map of keys.
#ifndef MOXTRACE_TOOLS_REPORT_JSONWRITER_H_
#define MOXTRACE_TOOLS_REPORT_JSONWRITER_H_

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tools/output/ByteBuffer.h"

namespace moxtrace::tools {

class JsonWriter {
 public:
  // `capacity`: the bytes expected, so that the buffer need not grow.
  explicit JsonWriter(std::size_t capacity = 4096) : out_(capacity) {}

  // Keys and Text are the reader's own words (field names, titles, labels,
  // findings): printable ASCII without quotes or backslashes, copied as
  // they are. String escapes, for text from outside (file names, times).
  JsonWriter& Key(std::string_view key);
  JsonWriter& Text(std::string_view text);
  JsonWriter& String(std::string_view text);
  JsonWriter& Number(uint64_t value);
  JsonWriter& Signed(int64_t value);
  JsonWriter& Bool(bool value);
  JsonWriter& Null();
  template <typename T>
  JsonWriter& Optional(const std::optional<T>& value) {
    if (!value) {
      return Null();
    }
    if constexpr (std::is_signed_v<T>) {
      return Signed(*value);
    } else {
      return Number(*value);
    }
  }
  JsonWriter& OptionalText(const char* text) { return text ? Text(text) : Null(); }

  JsonWriter& BeginObject();
  JsonWriter& EndObject();
  JsonWriter& BeginArray();
  JsonWriter& EndArray();

  std::string_view view() const { return out_.view(); }
  std::string str() const { return std::string(out_.view()); }

 private:
  void BeforeValue();

  output::ByteBuffer out_;
  // Whether the innermost open object or array has a member yet; one bit a
  // level, as deep as the output nests (four levels).
  uint64_t hasMember_ = 0;
  bool afterKey_ = false;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_REPORT_JSONWRITER_H_
