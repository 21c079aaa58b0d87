// Deciphering the leading blocks of a record and testing its time prefix.
#include "trace/TornRecordProof.h"

#include "trace/Cipher.h"
#include "trace/TraceLine.h"

namespace moxtrace::trace {
namespace {

// Header byte, at most 7 pad bytes, two random bytes, then the prefix.
constexpr std::size_t kMostProofBlocks =
    (3 + 7 + kTraceLinePrefixLength + kBlockSize - 1) / kBlockSize;
static_assert(kMostProofBlocks == 4);

}  // namespace

PrefixProof ProveTraceLinePrefix(const uint8_t* cipher, std::size_t present,
                                 std::uint32_t claimed, const LogKey& key) {
  if (present < kBlockSize) {
    return PrefixProof::kTooShort;
  }
  // The plain stream: P0 = D(C0); Bi = D(Ci ^ B(i-1)), Pi = Bi ^ C(i-1).
  uint8_t plain[kMostProofBlocks * kBlockSize];
  uint8_t input[kBlockSize];
  TeaDecrypt(cipher, key.data(), input);
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    plain[i] = input[i];
  }
  const std::size_t pad = plain[0] & 7u;
  const std::size_t dataStart = 3 + pad;
  const std::size_t needed =
      (dataStart + kTraceLinePrefixLength + kBlockSize - 1) / kBlockSize;
  if (present / kBlockSize < needed) {
    return PrefixProof::kTooShort;
  }
  // The data length of the claim: a trace line holds the prefix and at
  // least one character after it, and at most kMaxTraceLine.
  if (claimed < pad + kFixedOverhead + kTraceLinePrefixLength + 1 ||
      claimed - pad - kFixedOverhead > kMaxTraceLine) {
    return PrefixProof::kRefuted;
  }
  for (std::size_t block = 1; block < needed; ++block) {
    const uint8_t* c = cipher + block * kBlockSize;
    const uint8_t* previousCipher = c - kBlockSize;
    uint8_t mixed[kBlockSize];
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      mixed[i] = static_cast<uint8_t>(c[i] ^ input[i]);
    }
    TeaDecrypt(mixed, key.data(), input);
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      plain[block * kBlockSize + i] = static_cast<uint8_t>(input[i] ^ previousCipher[i]);
    }
  }
  const std::string_view prefix(reinterpret_cast<const char*>(plain + dataStart),
                                kTraceLinePrefixLength);
  return ParseTraceLinePrefix(prefix) ? PrefixProof::kProven : PrefixProof::kRefuted;
}

}  // namespace moxtrace::trace
