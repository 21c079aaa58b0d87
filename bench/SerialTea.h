// The floor of the record cipher: a minimal serial TEA-16 chain over an
// already padded stream, written here apart from the library's cipher. Each
// block is loaded as two big-endian words, the previous blocks stay in
// registers, nothing is assembled, copied or tested.
#ifndef MOXTRACE_BENCH_SERIALTEA_H_
#define MOXTRACE_BENCH_SERIALTEA_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace moxtrace::bench {

inline uint32_t LoadWord(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return __builtin_bswap32(v);
}

inline void StoreWord(uint32_t v, uint8_t* p) {
  v = __builtin_bswap32(v);
  std::memcpy(p, &v, sizeof v);
}

struct SerialTeaKey {
  uint32_t k[4];
  explicit SerialTeaKey(const uint8_t* key)
      : k{LoadWord(key), LoadWord(key + 4), LoadWord(key + 8), LoadWord(key + 12)} {}
};

// Enciphers the n bytes (a multiple of 8) of a padded stream.
inline void SerialTeaEncrypt(const uint8_t* in, std::size_t n, const SerialTeaKey& key,
                             uint8_t* out) {
  uint32_t cy = 0, cz = 0;  // previous ciphertext block
  uint32_t iy = 0, iz = 0;  // previous block input
  for (std::size_t at = 0; at < n; at += 8) {
    const uint32_t by = LoadWord(in + at) ^ cy;
    const uint32_t bz = LoadWord(in + at + 4) ^ cz;
    uint32_t y = by, z = bz, sum = 0;
    for (int i = 0; i < 16; ++i) {
      sum += 0x9E3779B9u;
      y += ((z << 4) + key.k[0]) ^ (z + sum) ^ ((z >> 5) + key.k[1]);
      z += ((y << 4) + key.k[2]) ^ (y + sum) ^ ((y >> 5) + key.k[3]);
    }
    cy = y ^ iy;
    cz = z ^ iz;
    iy = by;
    iz = bz;
    StoreWord(cy, out + at);
    StoreWord(cz, out + at + 4);
  }
}

// Deciphers the n bytes (a multiple of 8) of a record into its padded stream.
inline void SerialTeaDecrypt(const uint8_t* in, std::size_t n, const SerialTeaKey& key,
                             uint8_t* out) {
  uint32_t cy = 0, cz = 0;  // previous ciphertext block
  uint32_t iy = 0, iz = 0;  // previous block-cipher output
  for (std::size_t at = 0; at < n; at += 8) {
    const uint32_t ty = LoadWord(in + at);
    const uint32_t tz = LoadWord(in + at + 4);
    uint32_t y = ty ^ iy, z = tz ^ iz, sum = 0x9E3779B9u * 16;
    for (int i = 0; i < 16; ++i) {
      z -= ((y << 4) + key.k[2]) ^ (y + sum) ^ ((y >> 5) + key.k[3]);
      y -= ((z << 4) + key.k[0]) ^ (z + sum) ^ ((z >> 5) + key.k[1]);
      sum -= 0x9E3779B9u;
    }
    iy = y;
    iz = z;
    StoreWord(y ^ cy, out + at);
    StoreWord(z ^ cz, out + at + 4);
    cy = ty;
    cz = tz;
  }
}

}  // namespace moxtrace::bench

#endif  // MOXTRACE_BENCH_SERIALTEA_H_
