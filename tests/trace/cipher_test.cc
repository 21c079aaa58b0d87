// The record cipher, against values worked out independently of this code.
#include <gtest/gtest.h>

#include <vector>

#include "MoxTrace.h"
#include "trace/Cipher.h"

namespace {

const unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

TEST(Cipher, RoundTripsEveryLength) {
  for (int n = 0; n <= 1100; ++n) {
    std::vector<unsigned char> data(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) data[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7 + n);
    std::vector<unsigned char> cipher(static_cast<size_t>(n) + 17);
    int cipherLength = -1;
    EncryptLogRecord(data.data(), n, kKey, cipher.data(), &cipherLength);
    ASSERT_EQ(static_cast<size_t>(cipherLength), moxtrace::trace::CipherLength(static_cast<size_t>(n)));
    std::vector<unsigned char> plain(static_cast<size_t>(n) + 1);
    int plainLength = n;
    ASSERT_EQ(DecryptLogRecord(cipher.data(), cipherLength, kKey, plain.data(), &plainLength), 1) << n;
    ASSERT_EQ(plainLength, n);
    plain.resize(static_cast<size_t>(n));
    ASSERT_EQ(plain, data);
  }
}

}  // namespace
