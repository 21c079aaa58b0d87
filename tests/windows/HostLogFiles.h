// What the Windows host tests read back from the files their hosts leave:
// the folder of the running program, a file's bytes, and the messages of the
// length-framed records of a log, deciphered with the test's key.
#ifndef MOXTRACE_TESTS_WINDOWS_HOSTLOGFILES_H_
#define MOXTRACE_TESTS_WINDOWS_HOSTLOGFILES_H_

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MoxTrace.h"

namespace moxtrace::test {

inline std::filesystem::path ExecutableDir() {
  char path[MAX_PATH + 1] = {};
  const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
  return std::filesystem::path(std::string(path, n)).parent_path();
}

inline std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// What ReadMessages does at a whole record that does not decipher: stop
// there (a log no kill may have torn), or skip it (one a kill tore and the
// next open completed).
enum class Undecipherable { kStop, kSkip };

// The messages (the text after the first tab) of the whole records at the
// start of a log file; a record cut short by the end of the file ends them.
inline std::vector<std::string> ReadMessages(const std::filesystem::path& path,
                                             const unsigned char (&key)[16],
                                             Undecipherable undecipherable) {
  const std::string bytes = ReadBytes(path);
  std::vector<std::string> messages;
  std::size_t at = 0;
  while (at + 4 <= bytes.size()) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + at);
    const std::uint32_t n =
        p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
    if (at + 4 + n > bytes.size()) {
      break;
    }
    std::vector<unsigned char> plain(n + 1);
    int length = static_cast<int>(plain.size());
    if (DecryptLogRecord(p + 4, static_cast<int>(n), key, plain.data(), &length) == 1) {
      const std::string line(reinterpret_cast<const char*>(plain.data()),
                             static_cast<std::size_t>(length));
      messages.push_back(line.substr(line.find('\t') + 1));
    } else if (undecipherable == Undecipherable::kStop) {
      break;
    }
    at += 4 + n;
  }
  return messages;
}

}  // namespace moxtrace::test

#endif  // MOXTRACE_TESTS_WINDOWS_HOSTLOGFILES_H_
