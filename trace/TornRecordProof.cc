// Deciphering the leading blocks of a record and testing its time prefix.
#include "trace/TornRecordProof.h"

#include <algorithm>
#include <string_view>

#include "trace/Cipher.h"
#include "trace/TraceLine.h"

namespace moxtrace::trace {
namespace {

// Header byte, at most 7 pad bytes, two random bytes, then the prefix.
constexpr std::size_t kMostProofBlocks =
    (3 + 7 + kTraceLinePrefixLength + kBlockSize - 1) / kBlockSize;
static_assert(kMostProofBlocks == 4);

// Whether `start` (shorter than the prefix) begins as "[hh:mm:ss:mmm]\t"
// does for a time in range: the punctuation in its places, digits in the
// others, the tens of the hour to 2 (the hour to 23 when both digits are
// there) and those of minutes and seconds to 5.
bool IsPrefixStart(std::string_view start) {
  constexpr std::string_view kMostDigits = "[29:59:59:999]\t";
  for (std::size_t i = 0; i < start.size(); ++i) {
    const char most = kMostDigits[i];
    const char c = start[i];
    if (most >= '0' && most <= '9' ? (c < '0' || c > most) : c != most) {
      return false;
    }
  }
  return start.size() < 3 || start[1] < '2' || start[2] <= '3';
}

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
  // The data length of the claim: a trace line holds the prefix and at
  // least one character after it, and at most kMaxTraceLine.
  if (claimed < pad + kFixedOverhead + kTraceLinePrefixLength + 1 ||
      claimed - pad - kFixedOverhead > kMaxTraceLine) {
    return PrefixProof::kRefuted;
  }
  const std::size_t needed =
      (dataStart + kTraceLinePrefixLength + kBlockSize - 1) / kBlockSize;
  const std::size_t blocks = std::min(present / kBlockSize, needed);
  for (std::size_t block = 1; block < blocks; ++block) {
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
  if (blocks == needed) {
    const std::string_view prefix(reinterpret_cast<const char*>(plain + dataStart),
                                  kTraceLinePrefixLength);
    return ParseTraceLinePrefix(prefix) ? PrefixProof::kProven : PrefixProof::kRefuted;
  }
  // Part of the prefix: each character there must be one a prefix of a time
  // in range can have in its place.
  const std::size_t held =
      blocks * kBlockSize > dataStart ? blocks * kBlockSize - dataStart : 0;
  return IsPrefixStart(
             std::string_view(reinterpret_cast<const char*>(plain + dataStart), held))
             ? PrefixProof::kTooShort
             : PrefixProof::kRefuted;
}

}  // namespace moxtrace::trace
