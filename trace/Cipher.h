// The record cipher: 16-cycle TEA inside the log's own chaining mode. The
// exported EncryptLogRecord/DecryptLogRecord wrap these; tests and the reader
// call them directly.
#ifndef MOXTRACE_TRACE_CIPHER_H_
#define MOXTRACE_TRACE_CIPHER_H_

#include <cstddef>
#include <cstdint>

namespace moxtrace::trace {

inline constexpr std::size_t kBlockSize = 8;
// TEA's round constant and its number of cycles (two rounds each), shared
// by the library's block cipher and the reader's lane kernels.
inline constexpr uint32_t kTeaDelta = 0x9E3779B9u;
inline constexpr int kTeaCycles = 16;
inline constexpr std::size_t kKeySize = 16;
inline constexpr std::size_t kZeroTailSize = 7;
// Header byte, two random bytes and the zero tail: what every record adds.
inline constexpr std::size_t kFixedOverhead = 10;
// The most that enciphering adds to n data bytes.
inline constexpr std::size_t kMaxOverhead = kFixedOverhead + 7;

// The number of random pad bytes for n data bytes.
constexpr std::size_t PadCount(std::size_t n) {
  return (kBlockSize - (n + kFixedOverhead) % kBlockSize) % kBlockSize;
}

// The ciphertext length for n data bytes: a multiple of 8, at least 16.
constexpr std::size_t CipherLength(std::size_t n) {
  return n + kFixedOverhead + PadCount(n);
}

void TeaEncrypt(const uint8_t in[kBlockSize], const uint8_t key[kKeySize],
                uint8_t out[kBlockSize]);
void TeaDecrypt(const uint8_t in[kBlockSize], const uint8_t key[kKeySize],
                uint8_t out[kBlockSize]);

// Draws one random value; its low byte is used.
using RandomSource = int (*)(void* context);

// The padding's draws of the platform (platform/PadRandom.h): the C
// runtime's rand() on Windows, a per-thread generator on Linux.
int PlatformRandom(void* context);

// Enciphers n bytes into `out`, which holds at least n + kMaxOverhead bytes,
// and returns the ciphertext length. `random` supplies the header byte's
// high bits and the random bytes, in this order: header, pad bytes, the two
// further bytes.
std::size_t EncryptRecord(const uint8_t* data, std::size_t n, const uint8_t key[kKeySize],
                          uint8_t* out, RandomSource random, void* context);

enum class DecryptResult {
  kOk,
  kBadLength,    // not a multiple of 8, or below 16
  kBadCapacity,  // data length negative or above the capacity
  kBadZeroTail,  // the seven bytes after the data are not all zero
};

// Deciphers n bytes. `*length` is the capacity of `out` on entry and, unless
// the result is kBadLength or kBadCapacity, the data length on return.
DecryptResult DecryptRecord(const uint8_t* in, std::size_t n, const uint8_t key[kKeySize],
                            uint8_t* out, std::size_t* length);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_CIPHER_H_
