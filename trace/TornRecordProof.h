// Whether the start of a torn record is this library's: the blocks that are
// there are deciphered in order (the chaining allows it) and must give the
// beginning of a trace line. The header byte alone proves nothing, as every
// pad count fits every length from 40 on; the 15-character time prefix does.
#ifndef MOXTRACE_TRACE_TORNRECORDPROOF_H_
#define MOXTRACE_TRACE_TORNRECORDPROOF_H_

#include <cstddef>
#include <cstdint>

#include "trace/LogKey.h"

namespace moxtrace::trace {

enum class PrefixProof {
  kProven,    // deciphers to "[hh:mm:ss:mmm]\t", time in range
  kRefuted,   // enough blocks are there, and they do not
  kTooShort,  // fewer blocks are there than the test needs (at most 4)
};

// Tests the first `present` bytes of a ciphertext whose length field claims
// `claimed` bytes. The data length that the claim and the pad count give
// must be one a trace line can have.
PrefixProof ProveTraceLinePrefix(const uint8_t* cipher, std::size_t present,
                                 std::uint32_t claimed, const LogKey& key);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_TORNRECORDPROOF_H_
