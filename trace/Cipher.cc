// TEA with 16 cycles, and the chaining of a record: each plain block is mixed
// with the previous ciphertext block before the block cipher and with the
// previous block-cipher input after it.
#include "trace/Cipher.h"

#include <cstring>

#include "MoxTrace.h"
#include "platform/PadRandom.h"
#include "trace/Coding.h"
#include "trace/Wipe.h"

namespace moxtrace::trace {
namespace {

// A block as the block cipher sees it. The chaining works on these words
// throughout, so the previous blocks stay in registers.
struct Block {
  uint32_t y;
  uint32_t z;
};

Block LoadBlock(const uint8_t* p) {
  return {DecodeBigEndian32(p), DecodeBigEndian32(p + 4)};
}

void StoreBlock(Block b, uint8_t* p) {
  EncodeBigEndian32(p, b.y);
  EncodeBigEndian32(p + 4, b.z);
}

Block operator^(Block a, Block b) { return {a.y ^ b.y, a.z ^ b.z}; }

// The key's words as the block cipher loads them, in the host's byte
// order: a copy of the key all the same, wiped wherever the words go out of
// scope (the key itself belongs to the caller).
struct KeyWords {
  uint32_t k0, k1, k2, k3;
  ~KeyWords() { WipeMemory(this, sizeof *this); }
};

KeyWords LoadKey(const uint8_t* key) {
  return {DecodeBigEndian32(key), DecodeBigEndian32(key + 4), DecodeBigEndian32(key + 8),
          DecodeBigEndian32(key + 12)};
}

inline Block Encipher(Block b, const KeyWords& k) {
  uint32_t y = b.y;
  uint32_t z = b.z;
  uint32_t sum = 0;
  for (int i = 0; i < kTeaCycles; ++i) {
    sum += kTeaDelta;
    y += ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
    z += ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
  }
  return {y, z};
}

inline Block Decipher(Block b, const KeyWords& k) {
  uint32_t y = b.y;
  uint32_t z = b.z;
  uint32_t sum = kTeaDelta * static_cast<uint32_t>(kTeaCycles);
  for (int i = 0; i < kTeaCycles; ++i) {
    z -= ((y << 4) + k.k2) ^ (y + sum) ^ ((y >> 5) + k.k3);
    y -= ((z << 4) + k.k0) ^ (z + sum) ^ ((z >> 5) + k.k1);
    sum -= kTeaDelta;
  }
  return {y, z};
}

// The blocks at the front of a record that hold header bytes: one when the
// data starts within the first block, two when the header runs past it
// (nine or ten header bytes, with six or seven pad bytes). Never more than the record
// has.
std::size_t HeadBlocks(std::size_t dataStart, std::size_t blocks) {
  const std::size_t head = (dataStart + kBlockSize - 1) / kBlockSize;
  return head < blocks ? head : blocks;
}

}  // namespace

int PlatformRandom(void* /*context*/) { return platform::PadRandom(); }

void TeaEncrypt(const uint8_t in[kBlockSize], const uint8_t key[kKeySize],
                uint8_t out[kBlockSize]) {
  const KeyWords k = LoadKey(key);
  StoreBlock(Encipher(LoadBlock(in), k), out);
}

void TeaDecrypt(const uint8_t in[kBlockSize], const uint8_t key[kKeySize],
                uint8_t out[kBlockSize]) {
  const KeyWords k = LoadKey(key);
  StoreBlock(Decipher(LoadBlock(in), k), out);
}

// The padded stream is header, data, zero tail. Every block between the
// header's blocks and the last one lies wholly inside the data (the zero
// tail, 7 bytes, fits in the last block), so those are read straight from
// the caller's bytes; only the head and the last block are put together.
std::size_t EncryptRecord(const uint8_t* data, std::size_t n, const uint8_t key[kKeySize],
                          uint8_t* out, RandomSource random, void* context) {
  const std::size_t pad = PadCount(n);
  const std::size_t total = n + kFixedOverhead + pad;
  const std::size_t dataStart = 3 + pad;
  const std::size_t blocks = total / kBlockSize;
  const std::size_t headBlocks = HeadBlocks(dataStart, blocks);

  // The head: header byte, pad bytes, two random bytes, then the data and
  // zeros that share its blocks.
  uint8_t head[2 * kBlockSize] = {};
  head[0] = static_cast<uint8_t>((static_cast<unsigned>(random(context)) & 0xF8u) |
                                 static_cast<unsigned>(pad));
  for (std::size_t i = 1; i < dataStart; ++i) {
    head[i] = static_cast<uint8_t>(random(context));
  }
  // At most 13 bytes of data share the head.
  const std::size_t headRoom = headBlocks * kBlockSize - dataStart;
  for (std::size_t i = 0; i < headRoom && i < n; ++i) {
    head[dataStart + i] = data[i];
  }

  // The last block, when it lies past the head: the data's last byte and
  // the zero tail.
  const std::size_t lastBlocks = blocks > headBlocks ? 1 : 0;
  uint8_t last[kBlockSize] = {};
  if (lastBlocks > 0) {
    last[0] = data[n - 1];
  }
  const std::size_t middleBlocks = blocks - headBlocks - lastBlocks;

  // The stream in three runs of whole blocks, each read from where it lies,
  // all through one loop and so one copy of the unrolled block cipher: the
  // code stays small enough to come back quickly into a cache that the
  // record's write system call has just swept.
  const struct {
    const uint8_t* from;
    std::size_t blocks;
  } runs[] = {
      {head, headBlocks},
      {middleBlocks > 0 ? data + headBlocks * kBlockSize - dataStart : nullptr,
       middleBlocks},
      {last, lastBlocks},
  };
  const KeyWords k = LoadKey(key);
  Block previousCipher{0, 0};
  Block previousInput{0, 0};
  uint8_t* to = out;
  for (const auto& run : runs) {
    for (std::size_t i = 0; i < run.blocks; ++i, to += kBlockSize) {
      const Block input = LoadBlock(run.from + i * kBlockSize) ^ previousCipher;
      const Block cipher = Encipher(input, k) ^ previousInput;
      StoreBlock(cipher, to);
      previousInput = input;
      previousCipher = cipher;
    }
  }
  return total;
}

DecryptResult DecryptRecord(const uint8_t* in, std::size_t n, const uint8_t key[kKeySize],
                            uint8_t* out, std::size_t* length) {
  if (n % kBlockSize != 0 || n < 2 * kBlockSize) {
    return DecryptResult::kBadLength;
  }

  const KeyWords k = LoadKey(key);
  Block previousCipher = LoadBlock(in);               // C(i-1)
  Block previousInput = Decipher(previousCipher, k);  // B(i-1)
  Block plain = previousInput;
  const std::size_t pad = (plain.y >> 24) & 7u;
  if (n < pad + kFixedOverhead) {
    return DecryptResult::kBadCapacity;
  }
  const std::size_t dataLength = n - pad - kFixedOverhead;
  if (dataLength > *length) {
    return DecryptResult::kBadCapacity;
  }
  *length = dataLength;

  auto decryptBlock = [&](std::size_t block) {
    const Block cipher = LoadBlock(in + block * kBlockSize);
    const Block input = Decipher(cipher ^ previousInput, k);
    plain = input ^ previousCipher;
    previousInput = input;
    previousCipher = cipher;
  };

  // The head goes through a small buffer, as it holds the header and maybe
  // the zero tail; the blocks after it up to the last are data only and go
  // straight into `out`, which never sees a byte past the data.
  const std::size_t dataStart = 3 + pad;
  const std::size_t blocks = n / kBlockSize;
  const std::size_t headBlocks = HeadBlocks(dataStart, blocks);
  uint8_t head[2 * kBlockSize];
  StoreBlock(plain, head);
  std::size_t block = 1;
  for (; block < headBlocks; ++block) {
    decryptBlock(block);
    StoreBlock(plain, head + block * kBlockSize);
  }
  const std::size_t headData = headBlocks * kBlockSize - dataStart;
  for (std::size_t i = 0; i < headData && i < dataLength; ++i) {
    out[i] = head[dataStart + i];
  }
  for (; block + 1 < blocks; ++block) {
    decryptBlock(block);
    StoreBlock(plain, out + block * kBlockSize - dataStart);
  }
  if (block < blocks) {
    decryptBlock(block);
    out[dataLength - 1] = static_cast<uint8_t>(plain.y >> 24);
  }
  // The zero tail is the last seven bytes of the last plain block.
  if ((plain.y & 0x00FFFFFFu) != 0 || plain.z != 0) {
    return DecryptResult::kBadZeroTail;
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
      data, length, key, out, moxtrace::trace::PlatformRandom, nullptr));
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
