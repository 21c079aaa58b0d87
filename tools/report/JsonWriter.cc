// Commas by one bit a nesting level.
#include "tools/report/JsonWriter.h"

#include <cassert>
#include <charconv>
#include <cstring>

#include "tools/output/JsonText.h"

namespace moxtrace::tools {

// Writes JSON text straight into a byte buffer and puts in the commas itself. Whatever starts a
// key or a value comes through here first; a key also sets afterKey_, so that the value behind it
// takes no comma. Opening an object or array shifts hasMember_ up, which gives the new level a
// clear bit, and closing shifts back down to the parent's bit, so the two must pair. Nothing
// checks that pairing, or that a value follows its key.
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

namespace {

// Whether `text` may go out unescaped: checked in debug builds, since only
// the reader's own words come this way.
[[maybe_unused]] bool PlainAscii(std::string_view text) {
  for (const char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second.
    if (c < 0x20 || c > 0x7E || c == '"' || c == '\\') {
      return false;
    }
  }
  return true;
}

}  // namespace

JsonWriter& JsonWriter::Key(std::string_view key) {
  BeforeValue();
  assert(PlainAscii(key));
  char* at = out_.Reserve(key.size() + 3);
  at[0] = '"';
  std::memcpy(at + 1, key.data(), key.size());
  at[key.size() + 1] = '"';
  at[key.size() + 2] = ':';
  out_.Commit(key.size() + 3);
  afterKey_ = true;
  return *this;
}

JsonWriter& JsonWriter::Text(std::string_view text) {
  BeforeValue();
  assert(PlainAscii(text));
  char* at = out_.Reserve(text.size() + 2);
  at[0] = '"';
  // An empty view may hold a null pointer, which memcpy must not get even for zero bytes.
  if (!text.empty()) {
    std::memcpy(at + 1, text.data(), text.size());
  }
  at[text.size() + 1] = '"';
  out_.Commit(text.size() + 2);
  return *this;
}

JsonWriter& JsonWriter::String(std::string_view text) {
  BeforeValue();
  output::AppendJsonString(text, &out_);
  return *this;
}

JsonWriter& JsonWriter::Number(uint64_t value) {
  BeforeValue();
  // The largest uint64_t has 20 digits, so 24 bytes suffice, to_chars cannot run out of room and
  // its error code goes unread.
  char* at = out_.Reserve(24);
  out_.Commit(static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at));
  return *this;
}

JsonWriter& JsonWriter::Signed(int64_t value) {
  BeforeValue();
  char* at = out_.Reserve(24);
  out_.Commit(static_cast<std::size_t>(std::to_chars(at, at + 24, value).ptr - at));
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
  // Writing {"a":[1,2],"b":3}, hasMember_ in binary is 10 at the brace, 11 after a, 110 at the
  // bracket, 111 after 1 and 11 again once the array ends, so b gets a comma.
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
