// Whether the start of a torn record is this library's: the blocks that are
// there are deciphered in order (the chaining allows it) and must give a
// header that fits the claimed length and the beginning of a trace line, as
// much of it as they hold. The header byte alone proves nothing, as every
// pad count fits every length from 40 on; the 15-character time prefix does.
#ifndef MOXTRACE_TRACE_TORNRECORDPROOF_H_
#define MOXTRACE_TRACE_TORNRECORDPROOF_H_

#include <cstddef>
#include <cstdint>

#include "trace/LogKey.h"

namespace moxtrace::trace {

enum class PrefixProof {
  kProven,    // deciphers to "[hh:mm:ss:mmm]\t", time in range
  kRefuted,   // what is there does not decipher to a header and the start
              // of a prefix
  kTooShort,  // what is there is consistent, but holds less than the whole
              // prefix (at most 4 blocks are needed); with no whole block,
              // nothing could be tested at all
};

// Tests the first `present` bytes of a ciphertext whose length field claims
// `claimed` bytes. The data length that the claim and the pad count give
// must be one a trace line can have, and every character of the prefix that
// the whole blocks present hold must be one the prefix can have there.
PrefixProof ProveTraceLinePrefix(const uint8_t* cipher, std::size_t present,
                                 std::uint32_t claimed, const LogKey& key);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_TORNRECORDPROOF_H_
