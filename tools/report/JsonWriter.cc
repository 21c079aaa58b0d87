// Commas by one bit a nesting level.
#include "tools/report/JsonWriter.h"

#include <cstdio>

#include "tools/output/JsonText.h"

namespace moxtrace::tools {

void JsonWriter::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if ((hasMember_ & 1u) != 0) {
    out_.Append(',');
  }
  hasMember_ |= 1u;
}

JsonWriter& JsonWriter::Key(std::string_view key) {
  BeforeValue();
  output::AppendJsonString(key, &out_);
  out_.Append(':');
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  output::AppendJsonString(text, &out_);
  return *this;
}

JsonWriter& JsonWriter::Number(uint64_t value) {
  BeforeValue();
  char* at = out_.Reserve(24);
  const int n = std::snprintf(at, 24, "%llu", static_cast<unsigned long long>(value));
  out_.Commit(static_cast<std::size_t>(n));
  return *this;
}

JsonWriter& JsonWriter::Signed(int64_t value) {
  BeforeValue();
  char* at = out_.Reserve(24);
  const int n = std::snprintf(at, 24, "%lld", static_cast<long long>(value));
  out_.Commit(static_cast<std::size_t>(n));
  return *this;
}

JsonWriter& JsonWriter::Bool(bool value) {
  BeforeValue();
  out_.Append(value ? std::string_view("true") : std::string_view("false"));
  return *this;
}

JsonWriter& JsonWriter::Null() {
  BeforeValue();
  out_.Append(std::string_view("null"));
  return *this;
}

JsonWriter& JsonWriter::BeginObject() {
  BeforeValue();
  out_.Append('{');
  hasMember_ <<= 1;
  return *this;
}

JsonWriter& JsonWriter::EndObject() {
  out_.Append('}');
  hasMember_ >>= 1;
  return *this;
}

JsonWriter& JsonWriter::BeginArray() {
  BeforeValue();
  out_.Append('[');
  hasMember_ <<= 1;
  return *this;
}

JsonWriter& JsonWriter::EndArray() {
  out_.Append(']');
  hasMember_ >>= 1;
  return *this;
}

}  // namespace moxtrace::tools
