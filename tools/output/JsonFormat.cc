// The JSON line of a record, built by hand: the keys are fixed and only the
// file name and the message need escaping.
#include "tools/output/JsonFormat.h"

#include <cstdint>
#include <cstring>
#include <string_view>

#include "tools/output/JsonText.h"

namespace moxtrace::tools::output {
namespace {

constexpr std::size_t kMaxDecimal = 20;  // digits of a 64-bit number

char* WriteLiteral(std::string_view literal, char* out) {
  std::memcpy(out, literal.data(), literal.size());
  return out + literal.size();
}

char* WriteDecimal(uint64_t value, char* out) {
  char digits[kMaxDecimal];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) {
    *out++ = digits[--n];
  }
  return out;
}

// A value of 0 to 999 in `width` digits with leading zeros.
char* WritePadded(int value, int width, char* out) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

}  // namespace

void JsonFormat::Append(const PrintedRecord& record, ByteBuffer* out) const {
  const std::size_t moduleSize = record.module ? record.module->size() : 0;
  const std::size_t most = MaxJsonStringSize(record.file.size()) +
                           MaxJsonStringSize(moduleSize) +
                           MaxJsonStringSize(record.parsed.message.size()) + kMaxDecimal +
                           (client_ ? MaxJsonStringSize(client_->size()) + 12 : 0) +
                           64;  // keys, punctuation, the time and the line feed
  char* const start = out->Reserve(most);
  char* p = start;
  if (client_) {
    p = WriteLiteral("{\"client\":", p);
    p = WriteJsonString(*client_, p);
    p = WriteLiteral(",\"file\":", p);
  } else {
    p = WriteLiteral("{\"file\":", p);
  }
  p = WriteJsonString(record.file, p);
  if (record.module) {
    p = WriteLiteral(",\"module\":", p);
    p = WriteJsonString(*record.module, p);
  }
  p = WriteLiteral(",\"offset\":", p);
  p = WriteDecimal(record.offset, p);
  p = WriteLiteral(",\"time\":", p);
  if (record.parsed.time) {
    const LocalTime& t = *record.parsed.time;
    *p++ = '"';
    p = WritePadded(t.hour, 2, p);
    *p++ = ':';
    p = WritePadded(t.minute, 2, p);
    *p++ = ':';
    p = WritePadded(t.second, 2, p);
    *p++ = '.';
    p = WritePadded(t.millisecond, 3, p);
    *p++ = '"';
  } else {
    p = WriteLiteral("null", p);
  }
  p = WriteLiteral(",\"text\":", p);
  p = WriteJsonString(record.parsed.message, p);
  p = WriteLiteral("}\n", p);
  out->Commit(static_cast<std::size_t>(p - start));
}

}  // namespace moxtrace::tools::output
