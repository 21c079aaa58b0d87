// Where the reader takes its key from, and making new keys.
#include "tools/key/KeySource.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

namespace moxtrace::tools {
namespace {

// A key file is tiny; anything much larger is not a key file, and reading
// it whole would only waste memory.
constexpr std::size_t kMaxKeyFileSize = 4096;

// "FILE: cannot read the key file: REASON", REASON being the system's word
// for `error` (a missing file, no permission, a folder), so that the reader
// of the message knows what to fix.
std::string KeyFileUnreadable(const std::string& path, int error) {
  std::string message = path + ": cannot read the key file";
  if (error != 0) {
    message += ": ";
    message += std::strerror(error);
  }
  return message;
}

}  // namespace

KeyResult LoadLogKey(const std::optional<std::string>& hex,
                     const std::optional<std::string>& path) {
  if (hex) {
    if (auto key = trace::ParseLogKeyHex(*hex)) {
      return {key, {}};
    }
    return {std::nullopt, "--key: expected 32 hex digits"};
  }
  if (path) {
    errno = 0;
    std::ifstream in(std::filesystem::u8path(*path), std::ios::binary);
    if (!in) {
      return {std::nullopt, KeyFileUnreadable(*path, errno)};
    }
    std::string text;
    text.resize(kMaxKeyFileSize + 1);
    errno = 0;
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) {
      return {std::nullopt, KeyFileUnreadable(*path, errno)};
    }
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (auto key =
            text.size() <= kMaxKeyFileSize ? trace::ParseLogKeyHex(text) : std::nullopt) {
      return {key, {}};
    }
    return {std::nullopt, *path + ": the key file does not hold 32 hex digits"};
  }
  // getenv is not thread-safe against setenv; the reader reads it once, on
  // its only thread.
  const char* value =
      std::getenv(trace::kLogKeyVariable);  // NOLINT(concurrency-mt-unsafe)
  if (value == nullptr || *value == '\0') {
    return {std::nullopt, "no log key: give --key or --key-file, or set " +
                              std::string(trace::kLogKeyVariable)};
  }
  if (auto key = trace::ParseLogKeyHex(value)) {
    return {key, {}};
  }
  return {std::nullopt, std::string(trace::kLogKeyVariable) + ": expected 32 hex digits"};
}

std::string GenerateLogKeyHex() {
  // random_device reads the system's entropy source (getrandom or
  // /dev/urandom on Linux, the system's generator on Windows).
  std::random_device device;
  std::uniform_int_distribution<int> byte(0, 255);
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (int i = 0; i < 16; ++i) {
    const int value = byte(device);
    hex += kDigits[value >> 4];
    hex += kDigits[value & 15];
  }
  return hex;
}

}  // namespace moxtrace::tools
