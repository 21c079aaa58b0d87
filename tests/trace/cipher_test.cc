// The record cipher, against values worked out independently of this code
// (from the algorithm's description, in a separate program).
#include "trace/Cipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "MoxTrace.h"

namespace {

using Block = std::array<unsigned char, 8>;
using Key = std::array<unsigned char, 16>;

// Equal to the key "0123456789abcdeffedcba9876543210" of the second TeaBlock vector, which is why
// WorksInPlace can reuse that vector's result. The record tests below depend on it too, since
// their expected ciphertexts were made under these bytes.
const unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef,
                                0xfe, 0xdc, 0xba, 0x98, 0x76, 0x54, 0x32, 0x10};

// Turns two hex digits into one byte: for "a9", 'a' gives 10 and '9' gives 9, so 10 << 4 | 9 =
// 0xa9. Digits are not validated, and an odd last digit is dropped by the halved length, so
// callers must pass well-formed text.
std::vector<unsigned char> FromHexVector(const char* hex) {
  auto nibble = [](char c) {
    // OR with 0x20 maps 'A'-'F' to lower case, so both cases are accepted.
    return static_cast<unsigned>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
  };
  std::vector<unsigned char> bytes(std::strlen(hex) / 2);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    bytes[i] =
        static_cast<unsigned char>(nibble(hex[2 * i]) << 4 | nibble(hex[2 * i + 1]));
  }
  return bytes;
}

template <std::size_t N>
std::array<unsigned char, N> FromHex(const char* hex) {
  // Shorter text leaves the remaining bytes zero and longer text is cut at N, so a mistyped vector
  // shows up as a mismatch and not as an overrun.
  const std::vector<unsigned char> bytes = FromHexVector(hex);
  std::array<unsigned char, N> out{};
  std::copy_n(bytes.begin(), std::min(N, bytes.size()), out.begin());
  return out;
}

// 16-cycle TEA, big-endian words.
TEST(TeaBlock, MatchesIndependentVectors) {
  const struct {
    const char* plain;
    const char* key;
    const char* cipher;
  } cases[] = {
      {"0000000000000000", "00000000000000000000000000000000", "a889f798182d8083"},
      {"0001020304050607", "0123456789abcdeffedcba9876543210", "dd049a6f53c8deeb"},
      {"ffffffffffffffff", "ffffffffffffffffffffffffffffffff", "b06c79416d10fe9f"},
      {"4d6f785472616365", "30313233343536373839414243444546", "b059ffc598205a08"},
  };
  for (const auto& c : cases) {
    const Block plain = FromHex<8>(c.plain);
    const Key key = FromHex<16>(c.key);
    const Block cipher = FromHex<8>(c.cipher);
    Block out{};
    TeaEncryptBlock(plain.data(), key.data(), out.data());
    EXPECT_EQ(out, cipher) << c.plain << " under " << c.key;
    // Decryption starts from the table's ciphertext, not from the block just produced, so matching
    // mistakes in the two directions cannot cancel out.
    TeaDecryptBlock(cipher.data(), key.data(), out.data());
    EXPECT_EQ(out, plain) << c.cipher << " under " << c.key;
  }
}

TEST(TeaBlock, WorksInPlace) {
  Block block = FromHex<8>("0001020304050607");
  // Input and output are the same buffer, so the block must be read completely before any of it is
  // written.
  TeaEncryptBlock(block.data(), kKey, block.data());
  EXPECT_EQ(block, FromHex<8>("dd049a6f53c8deeb"));
  TeaDecryptBlock(block.data(), kKey, block.data());
  EXPECT_EQ(block, FromHex<8>("0001020304050607"));
}

// Value i of this source has the low byte 0x11 * (i + 1).
int CountingRandom(void* context) {
  // The counter belongs to the caller, which can choose the starting value and read afterwards how
  // many values were drawn.
  int& i = *static_cast<int*>(context);
  // The 0x100 * i term sets bits above the low byte: the values run 0x11, 0x122, 0x233. Only the
  // low byte may reach the record.
  const int value = 0x11 * (i + 1) + 0x100 * i;
  ++i;
  return value;
}

// Whole records with known random bytes: the padding, the order in which
// random values are drawn and the chaining, all at once.
TEST(EncryptRecord, MatchesIndependentRecords) {
  const struct {
    const char* data;
    const char* cipher;
  } cases[] = {
      {"hello", "a9e8838be4410505f584ce468bba2ff4"},
      {"[12:34:56:789]\tx\n",
       "8f281291351af88e6a511077cae8f60053cb8179b386f8eddd9bdb81ce58abdf"},
  };
  for (const auto& c : cases) {
    const std::vector<unsigned char> expected = FromHexVector(c.cipher);
    std::vector<unsigned char> out(std::strlen(c.data) + moxtrace::trace::kMaxOverhead);
    int drawn = 0;
    const std::size_t n = moxtrace::trace::EncryptRecord(
        reinterpret_cast<const uint8_t*>(c.data), std::strlen(c.data), kKey, out.data(),
        CountingRandom, &drawn);
    // Cutting the buffer to the returned length makes the comparison below check the length as
    // well as the bytes.
    out.resize(n);
    EXPECT_EQ(out, expected) << c.data;
  }
}

TEST(EncryptRecord, PadCountAndLength) {
  // A record is 1 header byte, the pad, 2 more random bytes, the data and 7 zero bytes, so n + 10
  // + pad must be a multiple of 8. For n = 15 that is 25 + 7 = 32; for n = 6 it is already 16, so
  // the pad is 0.
  const struct {
    int n;
    int pad;
    int length;
  } cases[] = {{0, 6, 16},  {6, 0, 16},  {7, 7, 24},     {14, 0, 24},
               {15, 7, 32}, {22, 0, 32}, {1023, 7, 1040}};
  for (const auto& c : cases) {
    std::vector<unsigned char> data(static_cast<std::size_t>(c.n), 'x');
    // 17 is the largest growth: 10 fixed bytes and at most 7 of pad.
    std::vector<unsigned char> out(static_cast<std::size_t>(c.n) + 17);
    int length = -1;
    EncryptLogRecord(data.data(), c.n, kKey, out.data(), &length);
    EXPECT_EQ(length, c.length) << "n = " << c.n;
    EXPECT_EQ(moxtrace::trace::PadCount(static_cast<std::size_t>(c.n)),
              static_cast<std::size_t>(c.pad))
        << "n = " << c.n;
    // The header byte is the first byte of the first block cipher input.
    Block first{};
    // The first block is chained with zeros on both sides, so the bare block cipher recovers the
    // start of the padded stream without undoing any chain.
    TeaDecryptBlock(out.data(), kKey, first.data());
    EXPECT_EQ(first[0] & 7, c.pad) << "n = " << c.n;
  }
}

TEST(EncryptRecord, HeaderLowBitsArePadWhateverTheRandomByte) {
  for (int r = 0; r < 256; ++r) {
    const unsigned char data[7] = {'a', 'b', 'c', 'd', 'e', 'f', 'g'};
    // Seven data bytes need the full pad of 7, so the record fills these 24 bytes exactly.
    unsigned char out[7 + 17];
    const std::size_t n = moxtrace::trace::EncryptRecord(
        data, sizeof data, kKey, out, [](void* v) { return *static_cast<int*>(v); }, &r);
    ASSERT_EQ(n, 24u);
    Block first{};
    TeaDecryptBlock(out, kKey, first.data());
    // The upper five bits come from the random byte and the lower three from the pad count: r =
    // 0x5A gives 0x58 | 7 = 0x5F.
    EXPECT_EQ(first[0], (r & 0xF8) | 7) << r;
  }
}

TEST(EncryptRecord, DifferentRandomBytesGiveDifferentCiphertextsOfTheSameData) {
  const unsigned char data[] = "the same line\n";
  // Leaves out the literal's terminating NUL, giving 14 data bytes, a pad of 0 and a 24-byte
  // record.
  const std::size_t n = sizeof data - 1;
  unsigned char a[sizeof data + 17];
  unsigned char b[sizeof data + 17];
  int first = 0;
  // Starting the counter at 5 makes the header 0x66 & 0xF8 = 0x60, where the other record has 0x11
  // & 0xF8 = 0x10. The first blocks therefore differ before encryption.
  int second = 5;
  const std::size_t lengthA =
      moxtrace::trace::EncryptRecord(data, n, kKey, a, CountingRandom, &first);
  const std::size_t lengthB =
      moxtrace::trace::EncryptRecord(data, n, kKey, b, CountingRandom, &second);
  ASSERT_EQ(lengthA, lengthB);
  EXPECT_NE(std::memcmp(a, b, 8), 0);
  for (const unsigned char* cipher : {a, b}) {
    unsigned char plain[sizeof data];
    // Passed in as the capacity of the output and handed back as the number of data bytes.
    int length = static_cast<int>(sizeof plain);
    ASSERT_EQ(DecryptLogRecord(cipher, static_cast<int>(lengthA), kKey, plain, &length),
              1);
    EXPECT_EQ(
        std::string(reinterpret_cast<char*>(plain), static_cast<std::size_t>(length)),
        "the same line\n");
  }
}

// The padded stream of n data bytes as the record's layout describes it,
// with the random values of CountingRandom, and its chain enciphered block
// by block here: a reference that shares only the block cipher with the
// library.
std::vector<unsigned char> PaddedStream(const std::vector<unsigned char>& data) {
  const std::size_t pad = moxtrace::trace::PadCount(data.size());
  int drawn = 0;
  std::vector<unsigned char> stream;
  // The header must take the first random value and the pad and the two bytes after it the
  // following ones, because the expected bytes depend on the order of the draws.
  stream.push_back(static_cast<unsigned char>((CountingRandom(&drawn) & 0xF8) | pad));
  for (std::size_t i = 0; i < pad + 2; ++i) {
    stream.push_back(static_cast<unsigned char>(CountingRandom(&drawn)));
  }
  stream.insert(stream.end(), data.begin(), data.end());
  stream.insert(stream.end(), 7, 0);
  return stream;
}

// Each block is XORed with the previous ciphertext, enciphered, then XORed with the previous
// cipher input. The stream length must be a multiple of 8, which PaddedStream ensures; otherwise
// the inner loop would read past the end.
std::vector<unsigned char> ChainEncrypt(const std::vector<unsigned char>& stream) {
  std::vector<unsigned char> out(stream.size());
  Block previousCipher{};
  Block previousInput{};
  for (std::size_t at = 0; at < stream.size(); at += 8) {
    Block input{};
    for (std::size_t i = 0; i < 8; ++i) {
      input[i] = static_cast<unsigned char>(stream[at + i] ^ previousCipher[i]);
    }
    Block cipher{};
    TeaEncryptBlock(input.data(), kKey, cipher.data());
    for (std::size_t i = 0; i < 8; ++i) {
      cipher[i] = static_cast<unsigned char>(cipher[i] ^ previousInput[i]);
    }
    std::copy(cipher.begin(), cipher.end(),
              out.begin() + static_cast<std::ptrdiff_t>(at));
    // Saved only after the XOR above has used the old value. What is kept is the block after its
    // XOR with the previous ciphertext, not the plain stream bytes.
    previousInput = input;
    previousCipher = cipher;
  }
  return out;
}

std::vector<unsigned char> SampleData(std::size_t n) {
  std::vector<unsigned char> data(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Mixing n into the values gives records of neighbouring lengths different contents.
    data[i] = static_cast<unsigned char>(i * 13 + n + 1);
  }
  return data;
}

// Every layout of the head and the last block: each pad count, records of
// two blocks, and the longest trace lines.
TEST(EncryptRecord, MatchesTheReferenceChainAtEveryLength) {
  // Takes each length up to 64, then steps of 61 up to exactly 1040. As 61 is 5 modulo 8, the long
  // records also run through all pad counts.
  for (std::size_t n = 0; n <= 1040; n = n < 64 ? n + 1 : n + 61) {
    const std::vector<unsigned char> data = SampleData(n);
    std::vector<unsigned char> out(n + moxtrace::trace::kMaxOverhead);
    int drawn = 0;
    const std::size_t length = moxtrace::trace::EncryptRecord(
        data.data(), n, kKey, out.data(), CountingRandom, &drawn);
    out.resize(length);
    EXPECT_EQ(out, ChainEncrypt(PaddedStream(data))) << "n = " << n;
    // One value for the header, one for each pad byte and two more.
    EXPECT_EQ(drawn, static_cast<int>(3 + moxtrace::trace::PadCount(n))) << "n = " << n;
  }
}

// Each of the seven tail bytes is tested, and nothing else: a non-zero last
// data byte passes.
TEST(DecryptRecord, TestsEveryByteOfTheZeroTail) {
  for (const std::size_t n :
       std::vector<std::size_t>{0, 1, 5, 6, 7, 13, 14, 20, 100, 1023}) {
    const std::vector<unsigned char> data = SampleData(n);
    const std::vector<unsigned char> stream = PaddedStream(data);
    for (std::size_t t = 0; t <= 7; ++t) {
      std::vector<unsigned char> altered = stream;
      // With n = 20 the stream has 32 bytes and the tail is 25 to 31; t = 7 gives 32 - 7 + 7 - 8 =
      // 24, the byte just before it.
      const bool inTail = t < 7;
      // t = 7 alters the last data byte (or, for n = 0, a header byte).
      altered[stream.size() - 7 + t - (inTail ? 0 : 8)] ^= 0x80;
      // The change is made before enciphering, so the chain itself is consistent and only the
      // check of the zero tail can reject the record.
      const std::vector<unsigned char> cipher = ChainEncrypt(altered);
      std::vector<unsigned char> plain(n + 1);
      std::size_t length = plain.size();
      const auto result = moxtrace::trace::DecryptRecord(cipher.data(), cipher.size(),
                                                         kKey, plain.data(), &length);
      EXPECT_EQ(result, inTail ? moxtrace::trace::DecryptResult::kBadZeroTail
                               : moxtrace::trace::DecryptResult::kOk)
          << "n = " << n << ", byte " << t;
      // The capacity passed in was n + 1, so this shows that the length is written even when the
      // tail is bad.
      EXPECT_EQ(length, n);
    }
  }
}

TEST(Cipher, RoundTripsEveryLength) {
  for (int n = 0; n <= 1100; ++n) {
    std::vector<unsigned char> data(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
      data[static_cast<size_t>(i)] = static_cast<unsigned char>(i * 7 + n);
    }
    std::vector<unsigned char> cipher(static_cast<size_t>(n) + 17);
    int cipherLength = -1;
    EncryptLogRecord(data.data(), n, kKey, cipher.data(), &cipherLength);
    ASSERT_EQ(static_cast<size_t>(cipherLength),
              moxtrace::trace::CipherLength(static_cast<size_t>(n)));
    // The spare byte keeps the pointer valid for n = 0, while the capacity passed below is exactly
    // n.
    std::vector<unsigned char> plain(static_cast<size_t>(n) + 1);
    int plainLength = n;
    ASSERT_EQ(
        DecryptLogRecord(cipher.data(), cipherLength, kKey, plain.data(), &plainLength),
        1)
        << n;
    ASSERT_EQ(plainLength, n);
    plain.resize(static_cast<size_t>(n));
    ASSERT_EQ(plain, data);
  }
}

// A record of 20 data bytes (N = 32) to take apart.
class DecryptFailure : public ::testing::Test {
 protected:
  void SetUp() override {
    for (std::size_t i = 0; i < sizeof data_; ++i) {
      data_[i] = static_cast<unsigned char>('A' + i);
    }
    EncryptLogRecord(data_, kDataLength, kKey, cipher_, &cipherLength_);
    // The tests rely on this size: 20 + 10 + 2 pad bytes make four blocks, the last starting at
    // byte 24.
    ASSERT_EQ(cipherLength_, 32);
  }

  static constexpr int kDataLength = 20;
  unsigned char data_[kDataLength];
  unsigned char cipher_[kDataLength + 17];
  int cipherLength_ = 0;
  unsigned char out_[64] = {};
};

TEST_F(DecryptFailure, LengthNotAMultipleOfEightOrBelowSixteen) {
  // 8 is a multiple of eight but too short, while 20 and 31 are long enough but not multiples.
  // Zero and -8 check that a length without any blocks is refused too.
  for (int n : {0, 8, 15, 20, 31, -8}) {
    int length = 64;
    EXPECT_EQ(DecryptLogRecord(cipher_, n, kKey, out_, &length), 0) << n;
    EXPECT_EQ(length, 64) << n;
  }
}

TEST_F(DecryptFailure, CapacityOneShortLeavesLengthUnchanged) {
  int length = kDataLength - 1;
  EXPECT_EQ(DecryptLogRecord(cipher_, cipherLength_, kKey, out_, &length), 0);
  EXPECT_EQ(length, kDataLength - 1);
  length = kDataLength;
  EXPECT_EQ(DecryptLogRecord(cipher_, cipherLength_, kKey, out_, &length), 1);
  EXPECT_EQ(length, kDataLength);
  EXPECT_EQ(std::memcmp(out_, data_, kDataLength), 0);
}

TEST_F(DecryptFailure, AlteredLastBlockFailsTheZeroTail) {
  for (int bit = 0; bit < 64; ++bit) {
    unsigned char altered[sizeof cipher_];
    std::memcpy(altered, cipher_, sizeof cipher_);
    // Bit 10, for example, flips mask 0x04 of byte 25. Any flip scrambles the whole deciphered
    // block, seven of whose eight bytes must be zero.
    altered[24 + bit / 8] ^= static_cast<unsigned char>(1u << (bit % 8));
    int length = 64;
    EXPECT_EQ(DecryptLogRecord(altered, cipherLength_, kKey, out_, &length), 0) << bit;
    EXPECT_EQ(length, kDataLength) << "the length is known once the first block passes";
  }
}

TEST_F(DecryptFailure, WrongKeyFails) {
  unsigned char other[16];
  std::memcpy(other, kKey, sizeof other);
  // A single changed key bit must be enough. The length is not checked, since the header deciphers
  // to an unpredictable pad count.
  other[15] ^= 1;
  int length = 64;
  EXPECT_EQ(DecryptLogRecord(cipher_, cipherLength_, other, out_, &length), 0);
}

TEST(Decrypt, NegativeDataLengthFails) {
  // One 16-byte record whose header claims 7 pad bytes: L = 16 - 7 - 10 = -1.
  Block header{};
  header[0] = 0xA7;
  unsigned char cipher[16] = {};
  // Enciphering the header block alone suffices, because a record's first block has only zeros to
  // chain with.
  TeaEncryptBlock(header.data(), kKey, cipher);
  int length = 100;
  unsigned char out[100];
  EXPECT_EQ(DecryptLogRecord(cipher, 16, kKey, out, &length), 0);
  // An unchanged length tells this failure from a bad zero tail, which is found after the length
  // has been stored.
  EXPECT_EQ(length, 100);
}

}  // namespace
