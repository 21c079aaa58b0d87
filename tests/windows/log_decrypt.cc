// Deciphers a log file with MoxTrace.dll's DecryptLogRecord and prints each
// trace line as "line HEX", or "damaged OFFSET" where a record fails.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "MoxTrace.h"
#include "windows/InteropMessages.h"
#include "windows/WineOutput.h"

int main(int argc, char** argv) {
  using namespace moxtrace::test;
  if (argc != 2) {
    std::printf("usage: log_decrypt FILE\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::printf("cannot read %s\n", argv[1]);
    return 2;
  }
  const std::string bytes(std::istreambuf_iterator<char>(in), {});
  const std::string key = FromHex(kInteropKeyHex);
  const auto* keyBytes = reinterpret_cast<const unsigned char*>(key.data());
  std::size_t at = 0;
  // A record is a four-byte length followed by that many enciphered bytes; one to three leftover
  // bytes end the loop.
  while (at + 4 <= bytes.size()) {
    uint32_t n = 0;
    // The length is little-endian, so it is built from the highest byte down: 10 01 00 00 gives
    // 0x110, or 272.
    for (int i = 3; i >= 0; --i) {
      n = n << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    }
    // Subtracting on the right keeps a huge length from wrapping the sum; the loop condition rules
    // out underflow. The break leaves the offset at the record's start, for the check after the
    // loop.
    if (n > bytes.size() - at - 4) break;
    unsigned char line[1040];
    // Set anew for each record, because the call takes the buffer's capacity here and hands back
    // the line's length.
    int length = sizeof line;
    if (DecryptLogRecord(reinterpret_cast<const unsigned char*>(bytes.data() + at + 4),
                         static_cast<int>(n), keyBytes, line, &length) != 1) {
      std::printf("damaged %zu\n", at);
      return 1;
    }
    std::printf("line %s\n", ToHex(std::string(reinterpret_cast<char*>(line),
                                               static_cast<std::size_t>(length)))
                                 .c_str());
    at += 4 + n;
  }
  if (at != bytes.size()) {
    std::printf("damaged %zu\n", at);
    return 1;
  }
  std::printf("%s\n", kProgramDone);
  return 0;
}
