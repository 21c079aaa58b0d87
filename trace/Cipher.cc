// TEA with 16 cycles, and the chaining of a record: each plain block is mixed
// with the previous ciphertext block before the block cipher and with the
// previous block-cipher input after it.
#include "trace/Cipher.h"

#include <cstdlib>
#include <cstring>

#include "MoxTrace.h"

namespace moxtrace::trace {
namespace {

constexpr uint32_t kDelta = 0x9E3779B9u;
constexpr int kCycles = 16;

uint32_t LoadBigEndian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
         static_cast<uint32_t>(p[2]) << 8 | static_cast<uint32_t>(p[3]);
}

void StoreBigEndian(uint32_t v, uint8_t* p) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void Xor(const uint8_t* a, const uint8_t* b, uint8_t* out) {
  for (std::size_t i = 0; i < kBlockSize; ++i) {
    out[i] = static_cast<uint8_t>(a[i] ^ b[i]);
  }
}

}  // namespace

int CRuntimeRandom(void* /*context*/) { return std::rand(); }

void TeaEncrypt(const uint8_t in[kBlockSize], const uint8_t key[kKeySize],
                uint8_t out[kBlockSize]) {
  uint32_t y = LoadBigEndian(in);
  uint32_t z = LoadBigEndian(in + 4);
  const uint32_t k0 = LoadBigEndian(key), k1 = LoadBigEndian(key + 4);
  const uint32_t k2 = LoadBigEndian(key + 8), k3 = LoadBigEndian(key + 12);
  uint32_t sum = 0;
  for (int i = 0; i < kCycles; ++i) {
    sum += kDelta;
    y += ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
    z += ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
  }
  StoreBigEndian(y, out);
  StoreBigEndian(z, out + 4);
}

void TeaDecrypt(const uint8_t in[kBlockSize], const uint8_t key[kKeySize],
                uint8_t out[kBlockSize]) {
  uint32_t y = LoadBigEndian(in);
  uint32_t z = LoadBigEndian(in + 4);
  const uint32_t k0 = LoadBigEndian(key), k1 = LoadBigEndian(key + 4);
  const uint32_t k2 = LoadBigEndian(key + 8), k3 = LoadBigEndian(key + 12);
  uint32_t sum = kDelta * static_cast<uint32_t>(kCycles);
  for (int i = 0; i < kCycles; ++i) {
    z -= ((y << 4) + k2) ^ (y + sum) ^ ((y >> 5) + k3);
    y -= ((z << 4) + k0) ^ (z + sum) ^ ((z >> 5) + k1);
    sum -= kDelta;
  }
  StoreBigEndian(y, out);
  StoreBigEndian(z, out + 4);
}

std::size_t EncryptRecord(const uint8_t* data, std::size_t n, const uint8_t key[kKeySize],
                          uint8_t* out, RandomSource random, void* context) {
  const std::size_t pad = PadCount(n);
  const std::size_t total = n + kFixedOverhead + pad;
  const std::size_t dataStart = 3 + pad;

  // The padded stream is produced block by block, so nothing beyond the
  // caller's buffer and two blocks of state is needed.
  uint8_t header[1 + 7 + 2];
  header[0] = static_cast<uint8_t>((static_cast<unsigned>(random(context)) & 0xF8u) |
                                   static_cast<unsigned>(pad));
  for (std::size_t i = 1; i < dataStart; ++i) {
    header[i] = static_cast<uint8_t>(random(context));
  }

  uint8_t previousInput[kBlockSize] = {};
  const uint8_t zeros[kBlockSize] = {};
  const uint8_t* previousCipher = zeros;
  for (std::size_t block = 0; block < total; block += kBlockSize) {
    uint8_t plain[kBlockSize];
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      const std::size_t pos = block + i;
      if (pos < dataStart) {
        plain[i] = header[pos];
      } else if (pos < dataStart + n) {
        plain[i] = data[pos - dataStart];
      } else {
        plain[i] = 0;
      }
    }
    uint8_t input[kBlockSize];
    Xor(plain, previousCipher, input);
    uint8_t* cipher = out + block;
    TeaEncrypt(input, key, cipher);
    Xor(cipher, previousInput, cipher);
    std::memcpy(previousInput, input, kBlockSize);
    previousCipher = cipher;
  }
  return total;
}

DecryptResult DecryptRecord(const uint8_t* in, std::size_t n, const uint8_t key[kKeySize],
                            uint8_t* out, std::size_t* length) {
  if (n % kBlockSize != 0 || n < 2 * kBlockSize) {
    return DecryptResult::kBadLength;
  }

  uint8_t input[kBlockSize];  // B(i): the block cipher's output, chained on
  TeaDecrypt(in, key, input);
  const std::size_t pad = input[0] & 7u;
  if (n < pad + kFixedOverhead) {
    return DecryptResult::kBadCapacity;
  }
  const std::size_t dataLength = n - pad - kFixedOverhead;
  if (dataLength > *length) {
    return DecryptResult::kBadCapacity;
  }
  *length = dataLength;

  const std::size_t dataStart = 3 + pad;
  const std::size_t dataEnd = dataStart + dataLength;
  uint8_t plain[kBlockSize];
  std::memcpy(plain, input, kBlockSize);
  for (std::size_t block = 0;; block += kBlockSize) {
    for (std::size_t i = 0; i < kBlockSize; ++i) {
      const std::size_t pos = block + i;
      if (pos >= dataStart && pos < dataEnd) {
        out[pos - dataStart] = plain[i];
      } else if (pos >= dataEnd && plain[i] != 0) {
        return DecryptResult::kBadZeroTail;
      }
    }
    const std::size_t next = block + kBlockSize;
    if (next >= n) {
      break;
    }
    uint8_t mixed[kBlockSize];
    Xor(in + next, input, mixed);
    TeaDecrypt(mixed, key, input);
    Xor(input, in + block, plain);
  }
  return DecryptResult::kOk;
}

}  // namespace moxtrace::trace

using moxtrace::trace::DecryptResult;

void TeaEncryptBlock(const unsigned char in[8], const unsigned char key[16],
                     unsigned char out[8]) {
  moxtrace::trace::TeaEncrypt(in, key, out);
}

void TeaDecryptBlock(const unsigned char in[8], const unsigned char key[16],
                     unsigned char out[8]) {
  moxtrace::trace::TeaDecrypt(in, key, out);
}

void EncryptLogRecord(const unsigned char* data, int n, const unsigned char key[16],
                      unsigned char* out, int* outLength) {
  const std::size_t length = n > 0 ? static_cast<std::size_t>(n) : 0;
  *outLength = static_cast<int>(moxtrace::trace::EncryptRecord(
      data, length, key, out, moxtrace::trace::CRuntimeRandom, nullptr));
}

int DecryptLogRecord(const unsigned char* in, int n, const unsigned char key[16],
                     unsigned char* out, int* outLength) {
  if (n < 0 || *outLength < 0) {
    return 0;
  }
  std::size_t length = static_cast<std::size_t>(*outLength);
  const DecryptResult result =
      moxtrace::trace::DecryptRecord(in, static_cast<std::size_t>(n), key, out, &length);
  if (result == DecryptResult::kBadLength || result == DecryptResult::kBadCapacity) {
    return 0;
  }
  *outLength = static_cast<int>(length);
  return result == DecryptResult::kOk ? 1 : 0;
}
