// The 16-byte log key and where it comes from. The key is never printed,
// logged or written anywhere by the library.
#ifndef MOXTRACE_TRACE_LOGKEY_H_
#define MOXTRACE_TRACE_LOGKEY_H_

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace moxtrace::trace {

using LogKey = std::array<uint8_t, 16>;

// The environment variable consulted when no key has been set by call.
inline constexpr const char* kLogKeyVariable = "MOXTRACE_LOG_KEY";

// Key copies: the library's functions below write a key only into storage
// that their caller gives and wipes, and leave no copy of their own; the
// only keys that stay in memory are the one set by MoxSetLogKey and those
// of open modules.

// 32 hexadecimal digits, either case; white space anywhere among them (a
// key split in groups, a line end after it) is ignored. Nothing else may
// stand in the text. The library and the reader take the same texts.
// False, with `key` wiped, for any other text.
bool ParseLogKeyHex(std::string_view text, LogKey& key);

// The same for readers and tests, which keep their keys anyway: the result
// is a copy that the caller owns.
std::optional<LogKey> ParseLogKeyHex(std::string_view text);

// The value of one hexadecimal digit of a key text, either case; -1 for any
// other character. The reader's key masking reads key texts by it too.
int HexDigitValue(char c);

// Overwrites the key's bytes with zeros in a way the compiler keeps.
void WipeLogKey(LogKey& key);

// The key in force, by precedence: `setKey` (from MoxSetLogKey) when not
// null, else `environment` when it parses, else `builtIn` when it parses.
// A text that does not parse counts as absent. False, with `key` wiped,
// when none gives a key. Pure, for tests.
bool ChooseLogKey(const LogKey* setKey, const char* environment, const char* builtIn,
                  LogKey& key);

// The key in force now: the last MoxSetLogKey, else MOXTRACE_LOG_KEY of the
// environment read at this moment, else the key built into the library.
bool CurrentLogKey(LogKey& key);

// The key text built into this library (MOXTRACE_DEFAULT_LOG_KEY, given to
// trace/BuiltInKey.cc alone), possibly empty.
const char* BuiltInLogKeyText();

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_LOGKEY_H_
