// The rows of the report dump: 204 messages in a fixed order, each a format
// and the value it prints.
#ifndef MOXTRACE_REPORT_DUMPTABLE_H_
#define MOXTRACE_REPORT_DUMPTABLE_H_

#include <cstddef>
#include <cstdint>

#include "MoxTrace.h"

namespace moxtrace::report {

// How a row's value goes into its format.
enum class DumpRender : uint8_t {
  kText,             // no value: the format is the text
  kSigned,           // "%d", the value as a 32-bit signed integer
  kHex,              // "0x%08x"
  kHexDetailBytes,   // "0x%08x%s", then FormatDetailBytes of the value
  kHexAudioErrBits,  // "0x%08x%s", then FormatAudioErrBits of the value
  kHexVideoErrBits,  // "0x%08x%s", then FormatVideoErrBits of the value
};

// Reads a row's value from the report; bytes come zero-extended.
using DumpValue = uint32_t (*)(const CMoxReport& report);

struct DumpRow {
  const char* format;
  DumpRender render;
  DumpValue value;  // null for kText
};

inline constexpr std::size_t kDumpRowCount = 204;
extern const DumpRow kDumpRows[kDumpRowCount];

}  // namespace moxtrace::report

#endif  // MOXTRACE_REPORT_DUMPTABLE_H_
