// The checks after the chain: the pad count from the header byte, the data
// length against the record and the capacity, and the zero tail, which is
// always the last seven bytes of the padded stream.
#include "tools/decipher/Decipher.h"

#include <cstring>

#include "trace/Coding.h"

namespace moxtrace::tools::decipher {
namespace {

bool IsCipherLength(uint32_t n) {
  return n % trace::kBlockSize == 0 && n >= 2 * trace::kBlockSize;
}

BatchOutcome Check(const BatchRecord& record, std::size_t capacity) {
  if (!IsCipherLength(record.length)) {
    return {trace::DecryptResult::kBadLength, 0, nullptr};
  }
  const std::size_t n = record.length;
  const std::size_t pad = record.plain[0] & 7u;
  if (n < pad + trace::kFixedOverhead || n - pad - trace::kFixedOverhead > capacity) {
    return {trace::DecryptResult::kBadCapacity, 0, nullptr};
  }
  const auto textLength = static_cast<uint32_t>(n - pad - trace::kFixedOverhead);
  // The last block holds the whole zero tail in its last seven bytes.
  uint8_t last[trace::kBlockSize];
  std::memcpy(last, record.plain + n - trace::kBlockSize, sizeof last);
  static const uint8_t kZeros[trace::kZeroTailSize] = {};
  const bool tailIsZero = std::memcmp(last + 1, kZeros, sizeof kZeros) == 0;
  return {tailIsZero ? trace::DecryptResult::kOk : trace::DecryptResult::kBadZeroTail,
          textLength, reinterpret_cast<const char*>(record.plain + 3 + pad)};
}

}  // namespace

KeyWords MakeKeyWords(const trace::LogKey& key) {
  KeyWords words{};
  for (std::size_t i = 0; i < 4; ++i) {
    words.k[i] = trace::DecodeBigEndian32(key.data() + 4 * i);
  }
  return words;
}

void DecipherBatch(const Implementation& implementation, const BatchRecord* records,
                   std::size_t count, const KeyWords& key, std::size_t capacity,
                   ChainJob* jobs, BatchOutcome* outcomes) {
  for (std::size_t i = 0; i < count; ++i) {
    const BatchRecord& record = records[i];
    const bool valid = IsCipherLength(record.length);
    jobs[i] = {record.cipher, record.plain,
               valid ? record.length / static_cast<uint32_t>(trace::kBlockSize) : 0u};
  }
  implementation.RunChains(jobs, count, key);
  for (std::size_t i = 0; i < count; ++i) {
    outcomes[i] = Check(records[i], capacity);
  }
}

}  // namespace moxtrace::tools::decipher
