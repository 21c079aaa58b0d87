// DecryptLogRecord on any bytes, with any capacity: it must never write past
// the capacity it was given, and a record that EncryptLogRecord made of the
// same bytes must decipher back to them.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "MoxTrace.h"

namespace {

const unsigned char kKey[16] = {0x0f, 0x1e, 0x2d, 0x3c, 0x4b, 0x5a, 0x69, 0x78,
                                0x87, 0x96, 0xa5, 0xb4, 0xc3, 0xd2, 0xe1, 0xf0};

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  if (size < 2 || size > 4096) {
    return 0;
  }
  // The first two bytes give the capacity; the rest is the ciphertext.
  const int capacity = data[0] | (data[1] & 0x07) << 8;
  const auto n = static_cast<int>(size - 2);
  std::vector<unsigned char> in(data + 2, data + size);
  // Exactly `capacity` bytes, so that the sanitizer sees any overrun.
  std::vector<unsigned char> out(static_cast<std::size_t>(capacity));
  int length = capacity;
  const int ok = DecryptLogRecord(in.data(), n, kKey, out.data(), &length);
  if (ok == 1) {
    Check(length >= 0 && length <= capacity);
    Check(n % 8 == 0 && n >= 16 && length <= n - 10 && length >= n - 17);
  } else {
    Check(ok == 0);
  }

  // The same bytes as data: a round trip.
  std::vector<unsigned char> cipher(static_cast<std::size_t>(n) + 17);
  int cipherLength = -1;
  EncryptLogRecord(in.data(), n, kKey, cipher.data(), &cipherLength);
  Check(cipherLength % 8 == 0 && cipherLength >= n + 10 && cipherLength <= n + 17);
  std::vector<unsigned char> plain(static_cast<std::size_t>(n));
  int plainLength = n;
  Check(DecryptLogRecord(cipher.data(), cipherLength, kKey, plain.data(), &plainLength) ==
        1);
  Check(plainLength == n && plain == in);
  return 0;
}
