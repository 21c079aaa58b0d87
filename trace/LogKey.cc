// The log key: set by call, else from the environment, else built in.
#include "trace/LogKey.h"

#include <cstdlib>
#include <cstring>

#include "MoxTrace.h"

#ifndef MOXTRACE_DEFAULT_LOG_KEY
#define MOXTRACE_DEFAULT_LOG_KEY ""
#endif

namespace moxtrace::trace {
namespace {

// The key of the last MoxSetLogKey call. Set before modules are opened from
// other threads: it is read, without a lock, by OpenMoxLogFile.
LogKey g_setKey{};
bool g_keyWasSet = false;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

// The white space of the C locale, whatever locale the host has set.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::optional<LogKey> ParseOptional(const char* text) {
  if (text == nullptr) {
    return std::nullopt;
  }
  return ParseLogKeyHex(text);
}

}  // namespace

std::optional<LogKey> ParseLogKeyHex(std::string_view text) {
  LogKey key{};
  std::size_t digits = 0;
  for (const char c : text) {
    if (IsSpace(c)) {
      continue;
    }
    const int value = HexDigit(c);
    if (value < 0 || digits == 2 * key.size()) {
      WipeLogKey(key);
      return std::nullopt;
    }
    key[digits / 2] = static_cast<uint8_t>(key[digits / 2] << 4 | value);
    ++digits;
  }
  if (digits != 2 * key.size()) {
    WipeLogKey(key);
    return std::nullopt;
  }
  return key;
}

void WipeLogKey(LogKey& key) {
  // Volatile stores: the bytes are dead afterwards, which would let the
  // compiler drop a plain memset.
  volatile uint8_t* bytes = key.data();
  for (std::size_t i = 0; i < key.size(); ++i) {
    bytes[i] = 0;
  }
}

std::optional<LogKey> ChooseLogKey(const LogKey* setKey, const char* environment,
                                   const char* builtIn) {
  if (setKey != nullptr) {
    return *setKey;
  }
  if (std::optional<LogKey> key = ParseOptional(environment)) {
    return key;
  }
  return ParseOptional(builtIn);
}

std::optional<LogKey> CurrentLogKey() {
  return ChooseLogKey(g_keyWasSet ? &g_setKey : nullptr, std::getenv(kLogKeyVariable),
                      BuiltInLogKeyText());
}

const char* BuiltInLogKeyText() { return MOXTRACE_DEFAULT_LOG_KEY; }

}  // namespace moxtrace::trace

int MoxSetLogKey(const unsigned char key[16]) {
  if (key == nullptr) {
    return 0;
  }
  // The old key is wiped before the new one takes its place.
  moxtrace::trace::WipeLogKey(moxtrace::trace::g_setKey);
  std::memcpy(moxtrace::trace::g_setKey.data(), key, moxtrace::trace::g_setKey.size());
  moxtrace::trace::g_keyWasSet = true;
  return 1;
}
