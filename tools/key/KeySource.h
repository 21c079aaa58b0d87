// The log key as the reader takes it: from the command line, a key file or
// the environment, always as 32 hex digits. The key is never printed.
#ifndef MOXTRACE_TOOLS_KEY_KEYSOURCE_H_
#define MOXTRACE_TOOLS_KEY_KEYSOURCE_H_

#include <optional>
#include <string>
#include <string_view>

#include "trace/LogKey.h"

namespace moxtrace::tools {

using trace::LogKey;

// Every key text is read by the library's own rule, trace::ParseLogKeyHex
// (32 hex digits, white space anywhere ignored): the reader takes exactly
// the texts the library takes.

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

#endif  // MOXTRACE_TOOLS_KEY_KEYSOURCE_H_
