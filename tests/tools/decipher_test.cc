// Every implementation of the batch decipher against the library's
// DecryptLogRecord, record by record: the result, the data length it
// reports and the text, for records of every length, damaged records at
// lane boundaries, capacities that are too small and batches of any size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "MoxTrace.h"
#include "tools/TestLogs.h"
#include "tools/decipher/Implementations.h"
#include "trace/LogRecord.h"

namespace moxtrace::tools::decipher {
namespace {

constexpr std::size_t kCapacity = trace::kMaxTraceLine;

// One record's ciphertext, however it was made.
using Cipher = std::vector<uint8_t>;

Cipher Encipher(const std::string& text) {
  const std::string framed = moxtrace::testing::FrameRecord(text);
  return Cipher(framed.begin() + 4, framed.end());
}

std::string TextOfLength(std::size_t n, std::mt19937& random) {
  std::string text(n, ' ');
  for (char& c : text) {
    c = static_cast<char>(random());  // any byte: the cipher does not care
  }
  return text;
}

// What DecryptLogRecord says of one record, in the batch's terms.
struct Expected {
  int ok;
  int length;  // the capacity when the record failed before its length
  std::string text;
};

Expected Reference(const Cipher& cipher, std::size_t capacity) {
  std::vector<unsigned char> out(capacity + 1);
  int length = static_cast<int>(capacity);
  const int ok = DecryptLogRecord(cipher.data(), static_cast<int>(cipher.size()),
                                  moxtrace::testing::kKey, out.data(), &length);
  return {ok, length,
          ok ? std::string(reinterpret_cast<const char*>(out.data()),
                           static_cast<std::size_t>(length))
             : std::string()};
}

class DecipherTest : public ::testing::TestWithParam<const Implementation*> {
 protected:
  void SetUp() override {
    if (!GetParam()->supported()) {
      GTEST_SKIP() << GetParam()->name() << ": this processor cannot run it";
    }
  }

  // Deciphers `ciphers` as one batch and compares each record with the
  // library's result.
  void ExpectLikeLibrary(const std::vector<Cipher>& ciphers,
                         std::size_t capacity = kCapacity) const {
    std::vector<BatchRecord> records;
    std::vector<Cipher> plain(ciphers.size());
    for (std::size_t i = 0; i < ciphers.size(); ++i) {
      plain[i].assign(ciphers[i].size(), 0xEE);
      records.push_back(
          {ciphers[i].data(), static_cast<uint32_t>(ciphers[i].size()), plain[i].data()});
    }
    std::vector<ChainJob> jobs(records.size());
    std::vector<BatchOutcome> outcomes(records.size());
    DecipherBatch(*GetParam(), records.data(), records.size(),
                  MakeKeyWords(ToKey(moxtrace::testing::kKey)), capacity, jobs.data(),
                  outcomes.data());
    for (std::size_t i = 0; i < ciphers.size(); ++i) {
      const Expected expected = Reference(ciphers[i], capacity);
      const BatchOutcome& got = outcomes[i];
      const bool ok = got.result == trace::DecryptResult::kOk;
      ASSERT_EQ(ok ? 1 : 0, expected.ok) << "record " << i << " of " << ciphers.size();
      const bool lengthKnown = got.result == trace::DecryptResult::kOk ||
                               got.result == trace::DecryptResult::kBadZeroTail;
      ASSERT_EQ(
          lengthKnown ? static_cast<int>(got.textLength) : static_cast<int>(capacity),
          expected.length)
          << "record " << i;
      if (ok) {
        ASSERT_EQ(std::string(got.text, got.textLength), expected.text) << "record " << i;
      }
    }
  }

  static trace::LogKey ToKey(const unsigned char* bytes) {
    trace::LogKey key{};
    std::copy(bytes, bytes + key.size(), key.begin());
    return key;
  }
};

TEST_P(DecipherTest, EveryTextLengthInOneBatch) {
  std::mt19937 random(1);
  std::vector<Cipher> ciphers;
  for (std::size_t n = 0; n <= kCapacity; ++n) {
    ciphers.push_back(Encipher(TextOfLength(n, random)));
  }
  ExpectLikeLibrary(ciphers);
  // The same records shuffled, so that long and short ones share the lanes
  // in every pattern.
  std::shuffle(ciphers.begin(), ciphers.end(), random);
  ExpectLikeLibrary(ciphers);
}

TEST_P(DecipherTest, BatchesOfEverySizeAroundTheLanes) {
  std::mt19937 random(2);
  const std::size_t lanes = GetParam()->lanes();
  for (std::size_t count : {std::size_t{1}, lanes - 1, lanes, lanes + 1, 2 * lanes - 1,
                            2 * lanes + 3, 5 * lanes + 1}) {
    std::vector<Cipher> ciphers;
    for (std::size_t i = 0; i < count; ++i) {
      ciphers.push_back(Encipher(TextOfLength(random() % 1024, random)));
    }
    ExpectLikeLibrary(ciphers);
  }
}

TEST_P(DecipherTest, DamagedRecordsAtLaneBoundaries) {
  std::mt19937 random(3);
  const std::size_t lanes = GetParam()->lanes();
  const std::size_t count = 4 * lanes + 5;
  std::vector<Cipher> ciphers;
  for (std::size_t i = 0; i < count; ++i) {
    ciphers.push_back(Encipher(TextOfLength(15 + random() % 1009, random)));
  }
  for (std::size_t at : {std::size_t{0}, lanes - 1, lanes, 2 * lanes - 1, 2 * lanes,
                         3 * lanes + 1, count - 1}) {
    Cipher& c = ciphers[at];
    switch (at % 4) {
      case 0:  // the last block altered: the zero tail fails
        c.back() ^= 0x01;
        break;
      case 1:  // the first block altered: pad count and all after it change
        c.front() ^= 0x80;
        break;
      case 2:  // a middle block altered: the text changes and the tail holds?
        c[c.size() / 2] ^= 0x10;
        break;
      default:  // random bytes of a record's length
        for (uint8_t& b : c) {
          b = static_cast<uint8_t>(random());
        }
        break;
    }
  }
  ExpectLikeLibrary(ciphers);
}

TEST_P(DecipherTest, BadLengthsAndShortRecords) {
  std::mt19937 random(4);
  std::vector<Cipher> ciphers;
  for (std::size_t n : {0u, 8u, 20u, 1u, 15u, 17u}) {
    ciphers.push_back(Cipher(n, 0x5A));
    ciphers.push_back(Encipher(TextOfLength(random() % 200, random)));
  }
  // Sixteen random bytes whose header gives a pad count of 7: a data length
  // below zero.
  for (int tries = 0; tries < 200; ++tries) {
    Cipher c(16);
    for (uint8_t& b : c) {
      b = static_cast<uint8_t>(random());
    }
    ciphers.push_back(c);
  }
  ExpectLikeLibrary(ciphers);
}

TEST_P(DecipherTest, CapacitySmallerThanSomeTexts) {
  std::mt19937 random(5);
  std::vector<Cipher> ciphers;
  for (std::size_t n = 90; n <= 110; ++n) {
    ciphers.push_back(Encipher(TextOfLength(n, random)));
  }
  ExpectLikeLibrary(ciphers, 100);
  ExpectLikeLibrary(ciphers, 0);
}

TEST_P(DecipherTest, RecordsUnderAnotherKeyFail) {
  std::mt19937 random(6);
  const unsigned char other[16] = {9, 9, 9};
  std::vector<Cipher> ciphers;
  for (int i = 0; i < 100; ++i) {
    const std::string framed =
        moxtrace::testing::FrameRecord(TextOfLength(random() % 1024, random),
                                       i % 3 == 0 ? other : moxtrace::testing::kKey);
    ciphers.emplace_back(framed.begin() + 4, framed.end());
  }
  ExpectLikeLibrary(ciphers);
}

INSTANTIATE_TEST_SUITE_P(
    Implementations, DecipherTest, ::testing::ValuesIn(AllImplementations()),
    [](const ::testing::TestParamInfo<const Implementation*>& param) {
      return std::string(param.param->name());
    });

TEST(ChooseImplementation, TakesTheWidestOrTheForcedOne) {
  std::string error;
  const Implementation* best = ChooseImplementation(nullptr, &error);
  ASSERT_NE(best, nullptr);
  EXPECT_TRUE(best->supported());
  for (const Implementation* implementation : AllImplementations()) {
    if (implementation->supported()) {
      EXPECT_LE(implementation->lanes(), best->lanes());
    }
  }
  EXPECT_EQ(ChooseImplementation("", &error), best);
  EXPECT_EQ(ChooseImplementation("scalar", &error), &ScalarImplementation());
  EXPECT_EQ(ChooseImplementation("neon", &error), nullptr);
  EXPECT_NE(error.find("neon"), std::string::npos);
  for (const Implementation* implementation : AllImplementations()) {
    const std::string name(implementation->name());
    error.clear();
    const Implementation* chosen = ChooseImplementation(name.c_str(), &error);
    EXPECT_EQ(chosen, implementation->supported() ? implementation : nullptr) << name;
    EXPECT_EQ(error.empty(), implementation->supported()) << name;
  }
}

}  // namespace
}  // namespace moxtrace::tools::decipher
