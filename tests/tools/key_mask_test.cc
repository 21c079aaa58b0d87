// The masking of keys in moxlog's messages, and the stream that applies it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tools/key/KeyMask.h"
#include "tools/key/MaskedStream.h"
#include "trace/LogKey.h"

namespace moxtrace::tools {
namespace {

constexpr char kKeyHex[] = "0123456789abcdeffedcba9876543210";

KeyMask MaskWithKey() {
  KeyMask mask;
  mask.AddKey(*trace::ParseLogKeyHex(kKeyHex));
  return mask;
}

TEST(KeyMask, MasksKeysAndTheirPartsAndNothingElse) {
  const KeyMask mask = MaskWithKey();
  const struct {
    const char* text;
    const char* masked;
  } cases[] = {
      // What moxlog says of files and damage stays as it is.
      {"moxlog: a.log: offset 81920: damaged record of 536 bytes: it does not decipher; "
       "540 bytes skipped, reading goes on at offset 82460",
       nullptr},
      {"moxlog: cafe.log: 12 MiB, 1234567 records", nullptr},
      {"deadbeef 1234 abcd", nullptr},
      // A key in any case, spaced, glued to words or other digits.
      {"x 0123456789abcdeffedcba9876543210 y", "x [key] y"},
      {"--key0123456789ABCDEFFEDCBA9876543210", "--key[key]"},
      {"/logs/01234567 89abcdef\tfedcba98 76543210.log", "/logs/[key].log"},
      {"ab0123456789abcdeffedcba9876543210cd: x", "[key]: x"},
      // Any 32 digits, key or not; parts of the known key of 8 digits on.
      {"id 00112233445566778899aabbccddeeff", "id [key]"},
      {"missing ]: [fedcba9876543210", "missing ]: [[key]"},
      {"missing ]: [89ABCDEF", "missing ]: [[key]"},
      {"cut at 7: 89abcde", nullptr},
      {"two 0123456789abcdef and 0123456789abcdef", "two [key] and [key]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(mask.Apply(c.text), c.masked != nullptr ? c.masked : c.text) << c.text;
  }
}

TEST(KeyMask, MasksWhatWasGivenAsAKeyAsItStands) {
  const char* argv[] = {"moxlog",
                        "decode",
                        "--key=my secret phrase",
                        "--key",
                        "0123456789abcdeffedcba98765432zz",
                        "--key-file",
                        "k.txt"};
  const KeyMask mask = KeyMaskForRun(7, argv, "not a key either");
  EXPECT_EQ(mask.Apply("bad: my secret phrase; not a key either"), "bad: [key]; [key]");
  EXPECT_EQ(mask.Apply("expected 0123456789abcdeffedcba98765432zz"), "expected [key]");
  EXPECT_EQ(mask.Apply("k.txt: cannot read the key file"),
            "k.txt: cannot read the key file");
}

// A key split over two writes of the stream is masked whole; keys learnt
// after the stream was made are masked too.
TEST(MaskedStream, MasksRunsThatReachOverWrites) {
  std::FILE* target = std::tmpfile();
  ASSERT_NE(target, nullptr);
  KeyMask mask;
  {
    const MaskedStream stream(target, mask);
    ASSERT_NE(stream.get(), nullptr);
    mask.AddKey(*trace::ParseLogKeyHex(kKeyHex));
    (void)std::fputs("a: 0123456789ab", stream.get());
    (void)std::fputs("cdef fedcba98", stream.get());
    (void)std::fprintf(stream.get(), "76543210 and %d\n", 17);
    (void)std::fputs("ends in digits 89abcdef", stream.get());
  }
  std::rewind(target);
  char text[256] = {};
  const std::size_t size = std::fread(text, 1, sizeof text - 1, target);
  EXPECT_EQ(std::string(text, size), "a: [key] and 17\nends in digits [key]");
  (void)std::fclose(target);
}

}  // namespace
}  // namespace moxtrace::tools
