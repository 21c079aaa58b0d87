// The log key as the reader takes it: from the command line, a key file or
// the environment, always as 32 hex digits. The key is never printed.
#ifndef MOXTRACE_TOOLS_LOGKEY_H_
#define MOXTRACE_TOOLS_LOGKEY_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace moxtrace::tools {

using LogKey = std::array<uint8_t, 16>;

// The environment variable that the library and the reader both read.
inline constexpr const char kLogKeyVariable[] = "MOXTRACE_LOG_KEY";

// 32 hex digits of either case; whitespace anywhere is ignored. Anything
// else, or another number of digits, gives nullopt.
std::optional<LogKey> ParseLogKey(std::string_view text);

// Where the key came from and why it could not be had; the messages name
// the source, never the key.
struct KeyResult {
  std::optional<LogKey> key;
  std::string error;  // empty when `key` is set
};

// Takes the key from `hex` (from --key) if given, else from the file `path`
// (from --key-file) if given, else from MOXTRACE_LOG_KEY.
KeyResult LoadLogKey(const std::optional<std::string>& hex,
                     const std::optional<std::string>& path);

// A fresh key from the system's random source, as 32 lower-case hex digits.
std::string GenerateLogKeyHex();

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_LOGKEY_H_
