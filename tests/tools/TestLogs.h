// Building log files for the reader's tests: real records made with the
// library's exported cipher, framed as the writer frames them, in a fresh
// temporary directory.
#ifndef MOXTRACE_TESTS_TOOLS_TESTLOGS_H_
#define MOXTRACE_TESTS_TOOLS_TESTLOGS_H_

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "MoxTrace.h"

namespace moxtrace::testing {

inline constexpr char kKeyHex[] = "0123456789abcdeffedcba9876543210";
inline constexpr unsigned char kKey[16] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab,
                                           0xcd, 0xef, 0xfe, 0xdc, 0xba, 0x98,
                                           0x76, 0x54, 0x32, 0x10};
inline constexpr char kOtherKeyHex[] = "00000000000000000000000000000001";

// "[HH:MM:SS:mmm]\t<message>\n", as the writer forms a trace line.
inline std::string TraceLineAt(int hour, int minute, int second, int millisecond,
                               std::string_view message) {
  char prefix[32];
  (void)std::snprintf(prefix, sizeof prefix, "[%02d:%02d:%02d:%03d]\t", hour, minute,
                      second, millisecond);
  return prefix + std::string(message) + "\n";
}

// One log record: the 4-byte little-endian length, then the ciphertext.
inline std::string FrameRecord(std::string_view line, const unsigned char* key = kKey) {
  std::vector<unsigned char> cipher(line.size() + 17);
  int length = 0;
  EncryptLogRecord(reinterpret_cast<const unsigned char*>(line.data()),
                   static_cast<int>(line.size()), key, cipher.data(), &length);
  std::string record;
  for (int shift = 0; shift < 32; shift += 8) {
    record += static_cast<char>((static_cast<uint32_t>(length) >> shift) & 0xFF);
  }
  record.append(reinterpret_cast<const char*>(cipher.data()),
                static_cast<size_t>(length));
  return record;
}

inline std::string FrameRecords(const std::vector<std::string>& lines) {
  std::string bytes;
  for (const std::string& line : lines) {
    bytes += FrameRecord(line);
  }
  return bytes;
}

inline void WriteFile(const std::filesystem::path& path, std::string_view bytes,
                      bool append = false) {
  std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A directory of its own for each test, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "moxlog-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::filesystem::path operator/(std::string_view name) const { return path_ / name; }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace moxtrace::testing

#endif  // MOXTRACE_TESTS_TOOLS_TESTLOGS_H_
