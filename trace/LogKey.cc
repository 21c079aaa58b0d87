// The log key: set by call, else from the environment, else built in.
#include "trace/LogKey.h"

#include <cstdlib>
#include <cstring>

#include "MoxTrace.h"
#include "trace/LibraryState.h"
#include "trace/Wipe.h"

namespace moxtrace::trace {
namespace {

// The white space of the C locale, whatever locale the host has set.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool ParseOptional(const char* text, LogKey& key) {
  return text != nullptr && ParseLogKeyHex(text, key);
}

}  // namespace

int HexDigitValue(char c) {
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

bool ParseLogKeyHex(std::string_view text, LogKey& key) {
  // The digits go straight into the caller's key: no copy is made here.
  WipeLogKey(key);
  std::size_t digits = 0;
  for (const char c : text) {
    if (IsSpace(c)) {
      continue;
    }
    const int value = HexDigitValue(c);
    if (value < 0 || digits == 2 * key.size()) {
      WipeLogKey(key);
      return false;
    }
    key[digits / 2] = static_cast<uint8_t>(key[digits / 2] << 4 | value);
    ++digits;
  }
  if (digits != 2 * key.size()) {
    WipeLogKey(key);
    return false;
  }
  return true;
}

std::optional<LogKey> ParseLogKeyHex(std::string_view text) {
  std::optional<LogKey> key(std::in_place);
  if (!ParseLogKeyHex(text, *key)) {
    key.reset();
  }
  return key;
}

void WipeLogKey(LogKey& key) { WipeObject(key); }

bool ChooseLogKey(const LogKey* setKey, const char* environment, const char* builtIn,
                  LogKey& key) {
  if (setKey != nullptr) {
    key = *setKey;
    return true;
  }
  return ParseOptional(environment, key) || ParseOptional(builtIn, key);
}

// The key of the last MoxSetLogKey call is set before modules are opened
// from other threads: it is read, without a lock, by OpenMoxLogFile.
bool CurrentLogKey(LogKey& key) {
  const LibraryState& state = CurrentLibraryState();
  return ChooseLogKey(state.keyWasSet ? &state.setKey : nullptr,
                      std::getenv(kLogKeyVariable), BuiltInLogKeyText(), key);
}

}  // namespace moxtrace::trace

MOXTRACE_CLEARS_REGISTERS int MoxSetLogKey(const unsigned char key[16]) {
  if (key == nullptr) {
    return 0;
  }
  // The old key is wiped before the new one takes its place.
  moxtrace::LibraryState& state = moxtrace::trace::CurrentLibraryState();
  moxtrace::trace::WipeLogKey(state.setKey);
  std::memcpy(state.setKey.data(), key, state.setKey.size());
  state.keyWasSet = true;
  return 1;
}
