// Deciphering many records at once. Records are independent: only the blocks
// inside one record chain, so a batch of records runs side by side, one
// record per SIMD lane. Each instruction set has its own implementation of
// the chain (scalar/, sse2/, avx2/, avx512/); the rules that follow the chain
// (pad count, capacity, zero tail) are applied here, once, for all of them.
// For every record the outcome is the one trace::DecryptRecord gives.
#ifndef MOXTRACE_TOOLS_DECIPHER_DECIPHER_H_
#define MOXTRACE_TOOLS_DECIPHER_DECIPHER_H_

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "trace/Cipher.h"
#include "trace/LogKey.h"

namespace moxtrace::tools::decipher {

// The key as the block cipher sees it: four big-endian words.
struct KeyWords {
  uint32_t k[4];
};
KeyWords MakeKeyWords(const trace::LogKey& key);

// One record's chain: `blocks` 8-byte ciphertext blocks at `cipher`, and
// room for as many plain blocks at `plain`. A job of zero blocks is passed
// over.
struct ChainJob {
  const uint8_t* cipher;
  uint8_t* plain;
  uint32_t blocks;
};

// One way of running chains: the portable one or one instruction set.
class Implementation {
 public:
  virtual ~Implementation() = default;
  // "scalar", "sse2", "avx2" or "avx512": what MOXLOG_DECIPHER names.
  virtual std::string_view name() const = 0;
  // Records deciphered side by side.
  virtual std::size_t lanes() const = 0;
  // Whether this processor (and its operating system) can run it.
  virtual bool supported() const = 0;
  // Deciphers every job's chain: plain block i is B(i) XOR C(i-1), B(i)
  // the block cipher's output, so that the plain blocks are the padded
  // stream itself. Safe to call from several threads at once.
  virtual void RunChains(const ChainJob* jobs, std::size_t count,
                         const KeyWords& key) const = 0;
};

// A record of a batch: its ciphertext, the capacity for its text, and room
// for `length` bytes of padded stream.
struct BatchRecord {
  const uint8_t* cipher;
  uint32_t length;  // N, from the length field
  uint8_t* plain;   // `length` bytes
};

// What a record gives, as trace::DecryptRecord would: the result and, for
// kOk and kBadZeroTail, the data length. On kOk `text` points into the
// record's `plain` room.
struct BatchOutcome {
  trace::DecryptResult result;
  uint32_t textLength;
  const char* text;
};

// Deciphers `count` records with `implementation`; `jobs` is scratch room
// for `count` entries. `capacity` is the room a reader has for a text.
void DecipherBatch(const Implementation& implementation, const BatchRecord* records,
                   std::size_t count, const KeyWords& key, std::size_t capacity,
                   ChainJob* jobs, BatchOutcome* outcomes);

}  // namespace moxtrace::tools::decipher

#endif  // MOXTRACE_TOOLS_DECIPHER_DECIPHER_H_
