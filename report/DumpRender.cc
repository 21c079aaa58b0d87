// The text of a dump row.
#include "report/DumpRender.h"

#include <cstdint>
#include <cstdio>

#include "report/DumpFormatters.h"

namespace moxtrace::report {
namespace {

// The formats come from the fixed row table, each with the arguments its
// DumpRender names; the compiler cannot see that through the table.
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
#endif

// For rows without arguments. The text still passes through snprintf as a format, so a literal
// percent sign must be doubled.
int Print(char* out, std::size_t size, const char* format) {
  return std::snprintf(out, size, format);
}

// The type of the value picks between this overload and the unsigned one, so the caller's cast
// decides which is used.
int Print(char* out, std::size_t size, const char* format, int value) {
  return std::snprintf(out, size, format, value);
}

int Print(char* out, std::size_t size, const char* format, unsigned value) {
  return std::snprintf(out, size, format, value);
}

int Print(char* out, std::size_t size, const char* format, unsigned value,
          const char* list) {
  return std::snprintf(out, size, format, value, list);
}

#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

}  // namespace

std::size_t RenderDumpRow(const DumpRow& row, const CMoxReport& report, char* out,
                          std::size_t size) {
  // Text rows carry no accessor; their 0 is not printed.
  const uint32_t value = row.value != nullptr ? row.value(report) : 0;
  const auto hex = static_cast<unsigned>(value);
  char list[32] = {};  // the formatter's text; holds the largest bound
  static_assert(sizeof list >= kDetailBytesBound && sizeof list >= kErrBitsBound);
  int length = 0;
  switch (row.render) {
    case DumpRender::kText:
      length = Print(out, size, row.format);
      break;
    case DumpRender::kSigned:
      // Brings the sign back after the accessor's unsigned result: 0xFFFFFFFF prints as -1.
      length =
          Print(out, size, row.format, static_cast<int>(static_cast<int32_t>(value)));
      break;
    case DumpRender::kHex:
      length = Print(out, size, row.format, hex);
      break;
    case DumpRender::kHexDetailBytes:
      // The formatter fills the list and returns it, so the call itself supplies the argument for
      // %s.
      length = Print(out, size, row.format, hex, FormatDetailBytes(value, list));
      break;
    case DumpRender::kHexAudioErrBits:
      length = Print(out, size, row.format, hex, FormatAudioErrBits(value, list));
      break;
    case DumpRender::kHexVideoErrBits:
      length = Print(out, size, row.format, hex, FormatVideoErrBits(value, list));
      break;
  }
  // snprintf returns the length the whole text would have, even when it cut it, so a result of
  // size or more means a cut message. A negative result, its sign of failure, becomes 0.
  return length > 0 ? static_cast<std::size_t>(length) : 0;
}

}  // namespace moxtrace::report
