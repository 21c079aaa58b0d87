// The damaged files that an open must mend or leave alone, and what it must
// leave of each: every byte that was in the file, unchanged, and after them
// either nothing or the torn record's completion (zeros up to its claimed
// length) and one note record. Built and checked through the exported
// functions only, so that the same table runs against the library linked in
// and against MoxTrace.dll.
#ifndef MOXTRACE_TESTS_TRACE_DAMAGEDFILETABLE_H_
#define MOXTRACE_TESTS_TRACE_DAMAGEDFILETABLE_H_

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "MoxTrace.h"

namespace moxtrace::testing::damaged {

// Two keys: the module's, and another one.
inline constexpr unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab,
                                           0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98,
                                           0x76, 0x54, 0x32, 0x10};
inline constexpr unsigned char kOtherKey[16] = {0xf0, 0xe1, 0xd2, 0xc3, 0xb4, 0xa5,
                                                0x96, 0x87, 0x78, 0x69, 0x5a, 0x4b,
                                                0x3c, 0x2d, 0x1e, 0x0f};

inline std::string Line(const std::string& message) {
  return "[01:02:03:004]\t" + message + "\n";
}

// One whole record of `line` under `key`: the length field, then the
// ciphertext.
inline std::string Record(const std::string& line, const unsigned char* key) {
  std::vector<unsigned char> cipher(line.size() + 17);
  int n = 0;
  EncryptLogRecord(reinterpret_cast<const unsigned char*>(line.data()),
                   static_cast<int>(line.size()), key, cipher.data(), &n);
  std::string record;
  for (int i = 0; i < 4; ++i) {
    record.push_back(static_cast<char>((static_cast<unsigned>(n) >> (8 * i)) & 0xFFu));
  }
  record.append(reinterpret_cast<const char*>(cipher.data()),
                static_cast<std::size_t>(n));
  return record;
}

// Records of growing length, so that the framing cannot match by chance.
inline std::string Records(int count, const unsigned char* key) {
  std::string log;
  for (int i = 0; i < count; ++i) {
    log += Record(Line("record " + std::to_string(i) +
                       std::string(static_cast<std::size_t>(i * 37 % 900), 'x')),
                  key);
  }
  return log;
}

// A record of 540 bytes (N = 536, no pad bytes): length field 18 02 00 00.
inline std::string LongRecord() { return Record(Line(std::string(510, 'l')), kKey); }

struct Case {
  const char* what;
  std::string file;
  bool completed;         // else left exactly as it is
  std::size_t at;         // where the torn record begins
  std::uint32_t written;  // of its bytes, how many are there
  std::uint32_t size;     // its size once completed, length field included
};

inline std::vector<Case> Cases() {
  const std::string ours = Records(3, kKey);
  const std::string other = Records(3, kOtherKey);
  const std::string otherTorn = Record(Line(std::string(300, 'o')), kOtherKey);
  const std::string longOne = LongRecord();
  std::string manyRecords;
  while (manyRecords.size() < 16 * 1024 + 2000) {
    manyRecords += Records(5, kKey);
  }
  // 14 bytes after a plausible length field (536): one whole block and two
  // bytes. The block is the first of a record whose header has 7 pad bytes,
  // so that nothing of the time prefix is in it to test, or of one whose
  // data starts in it with "XXXXX" where the prefix would be.
  const std::string noPrefixInBlock = Record(Line("abcdefg"), kKey);
  const std::string wrongPrefixInBlock = Record(std::string(21, 'X') + "\n", kKey);
  const std::string fourteenUntested =
      longOne.substr(0, 4) + noPrefixInBlock.substr(4, 8) + "zz";
  const std::string fourteenRefuted =
      longOne.substr(0, 4) + wrongPrefixInBlock.substr(4, 8) + "zz";
  std::string lengthTooLarge = longOne;
  lengthTooLarge[0] = static_cast<char>(lengthTooLarge[0] + 8);
  return {
      {"torn tail", ours + longOne.substr(0, 64), true, ours.size(), 64, 540},
      {"torn record with whole ones after", ours + longOne.substr(0, 64) + ours, false, 0,
       0, 0},
      {"3 stray bytes", "abc", false, 0, 0, 0},
      {"3 stray bytes after records", ours + "abc", false, 0, 0, 0},
      {"a non-log file of 132 bytes", std::string(131, 'a') + "\n", false, 0, 0, 0},
      {"another key's log with a torn first record", otherTorn.substr(0, 200), false, 0,
       0, 0},
      {"a key change, the new key's records after an old torn one",
       other + otherTorn.substr(0, 100) + ours, false, 0, 0, 0},
      // A length field cut short is completed to the shortest plausible
      // length its bytes allow: 0x18 alone gives 24.
      {"length field cut to 1 byte", ours + longOne.substr(0, 1), true, ours.size(), 1,
       4 + 0x18},
      {"length field cut to 2 bytes", ours + longOne.substr(0, 2), true, ours.size(), 2,
       540},
      {"length field cut to 3 bytes", ours + longOne.substr(0, 3), true, ours.size(), 3,
       540},
      {"a file of a 1-byte length field", longOne.substr(0, 1), true, 0, 1, 4 + 0x18},
      {"the first record torn, its prefix there", longOne.substr(0, 40), true, 0, 40,
       540},
      {"the first record torn before its prefix", longOne.substr(0, 20), false, 0, 0, 0},
      {"a last length field 8 too large", ours + lengthTooLarge, true, ours.size(), 540,
       548},
      // What is there of a torn record is tested, as far as its blocks go;
      // only a tail with nothing to test follows the record before it.
      {"another key's partial record after ours, 24 bytes",
       ours + otherTorn.substr(0, 24), false, 0, 0, 0},
      {"another key's partial record after ours, three blocks long",
       ours + otherTorn.substr(0, 4 + 24), false, 0, 0, 0},
      {"14 bytes after ours, nothing of the prefix in their whole block",
       ours + fourteenUntested, true, ours.size(), 14, 540},
      {"14 bytes after ours, a wrong prefix in their whole block", ours + fourteenRefuted,
       false, 0, 0, 0},
      {"7 bytes after ours with a plausible length: no whole block",
       ours + longOne.substr(0, 4) + "zzz", true, ours.size(), 7, 540},
      {"one byte after ours", ours + " ", true, ours.size(), 1, 4 + 0x20},
      {"a torn record further back than the window",
       ours + longOne.substr(0, 64) + manyRecords, false, 0, 0, 0},
  };
}

// The trace line of the record at `at` of `bytes` under `key`, and its end
// in `*next`; empty when there is no such record.
inline std::string Decipher(const std::string& bytes, std::size_t at,
                            const unsigned char* key, std::size_t* next) {
  if (at + 4 > bytes.size()) {
    return {};
  }
  std::uint32_t n = 0;
  for (std::size_t i = 4; i-- > 0;) {
    n = n << 8 | static_cast<unsigned char>(bytes[at + i]);
  }
  if (n > 1040 || bytes.size() - at - 4 < n) {
    return {};
  }
  unsigned char line[1040];
  int length = static_cast<int>(sizeof line);
  if (DecryptLogRecord(reinterpret_cast<const unsigned char*>(bytes.data() + at + 4),
                       static_cast<int>(n), key, line, &length) != 1) {
    return {};
  }
  *next = at + 4 + n;
  return std::string(reinterpret_cast<const char*>(line),
                     static_cast<std::size_t>(length));
}

// Checks what an open left of the case's file.
inline void ExpectLeft(const Case& c, const std::string& after) {
  SCOPED_TRACE(c.what);
  ASSERT_GE(after.size(), c.file.size());
  EXPECT_TRUE(after.compare(0, c.file.size(), c.file) == 0)
      << "a byte that was in the file changed";
  if (!c.completed) {
    EXPECT_EQ(after.size(), c.file.size());
    return;
  }
  // The torn record is whole now (zeros up to its length), the note after it.
  const std::size_t end = c.at + c.size;
  ASSERT_GT(after.size(), end);
  EXPECT_EQ(after.substr(c.file.size(), end - c.file.size()),
            std::string(end - c.file.size(), '\0'));
  std::size_t next = 0;
  const std::string note = Decipher(after, end, kKey, &next);
  EXPECT_EQ(next, after.size());
  ASSERT_GT(note.size(), 15u);
  EXPECT_EQ(note.substr(15), "MoxTrace: torn record at offset " + std::to_string(c.at) +
                                 " completed (" + std::to_string(c.written) + " of " +
                                 std::to_string(c.size) + " bytes were written)\n");
}

}  // namespace moxtrace::testing::damaged

#endif  // MOXTRACE_TESTS_TRACE_DAMAGEDFILETABLE_H_
