// The profile reader on arbitrary bytes: the file's text and the names
// asked for. Every answer must fit the 255 characters of the buffer, hold
// no zero byte, and agree with the reader's steps taken one by one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/ProfileParser.h"

namespace {

void Check(bool condition) {
  if (!condition) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  using namespace moxtrace::platform;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // "section\nkey\n" in front picks the names asked for besides the
  // library's own; the whole input is also the file.
  const std::size_t first = input.find('\n');
  const std::size_t second =
      first == std::string_view::npos ? first : input.find('\n', first + 1);
  std::string_view section = "GLOBALINFO";
  std::string_view key = "TraceFileRoot";
  if (second != std::string_view::npos) {
    section = input.substr(0, first);
    key = input.substr(first + 1, second - first - 1);
  }
  const std::string_view queries[][2] = {{section, key},
                                         {"GLOBALINFO", "TraceFileRoot"},
                                         {"VIDEO_CODER_MODULE", "tracemode"},
                                         {"", ""},
                                         {"VIDEO_CODER_MODULE", "tracelevel"}};
  const std::string text = DecodeProfileText(input);
  for (const auto& query : queries) {
    const std::string value = ProfileString(input, query[0], query[1]);
    Check(value.size() <= 255);
    Check(value.find('\0') == std::string::npos);
    const auto raw = FindProfileValue(text, query[0], query[1]);
    Check(value == (raw ? CopyProfileEntry(*raw, 256) : std::string()));
    // The integer reading never fails; a missing value gives the fallback.
    const int number = ProfileInt(input, query[0], query[1], -7);
    if (!raw) {
      Check(number == -7);
    }
  }
  return 0;
}
