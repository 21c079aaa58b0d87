// The record framing as the reader walks it: the 4-byte little-endian length
// field and the rule for a length that the writer could have written. Inline,
// since the framing walk of the batches is the one serial part of the
// reader. The reader's framing walks (the batches' and the scanner's) take
// these from here and nowhere else.
#ifndef MOXTRACE_TOOLS_FRAME_RECORDFRAMING_H_
#define MOXTRACE_TOOLS_FRAME_RECORDFRAMING_H_

#include <cstddef>
#include <cstdint>

#include "trace/LogRecord.h"

namespace moxtrace::tools::frame {

using trace::kLengthFieldSize;

// The smallest whole record, length field included.
inline constexpr std::size_t kSmallestRecord = kLengthFieldSize + trace::kMinRecordCipher;

// The length field that starts at `p`, which must hold kLengthFieldSize bytes.
inline uint32_t LoadLength(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

// trace::IsPlausibleCipherLength, inline: a multiple of the cipher's block
// from the shortest ciphertext to the longest.
inline constexpr bool IsPlausibleLength(uint32_t n) {
  return n % trace::kBlockSize == 0 && n >= trace::kMinRecordCipher &&
         n <= trace::kMaxRecordCipher;
}

}  // namespace moxtrace::tools::frame

#endif  // MOXTRACE_TOOLS_FRAME_RECORDFRAMING_H_
