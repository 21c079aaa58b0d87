// The private-profile (INI) rules of Win32, as pure functions over the bytes
// of a file, so that one MoxTraceCfg.ini reads the same on every platform.
//
// The rules, as GetPrivateProfileStringA and GetPrivateProfileIntA apply them:
// - A UTF-8 byte order mark is dropped; a file that starts with a UTF-16 mark
//   (either order) is read as UTF-16 and handed out as UTF-8. Anything else
//   is taken byte for byte.
// - Lines end at any run of CR and LF characters. Blanks (space, tab, VT, FF
//   and Ctrl-Z) around a line, around a name and before a value are dropped.
// - "[name]" starts a section; the name runs to the last ']' of the line and
//   the rest of the line is ignored. Keys before the first section belong to
//   a section with the empty name. Only the first section of a name is
//   searched, and in it only the first key of a name.
// - A key line is "name=value"; a line without '=' is a key without value,
//   which reads as missing (and hides later keys of its name). Nothing is a
//   comment by itself: ";x=1" is the key
//   ";x", which no query of the library asks for.
// - Names match without regard to ASCII case. A NUL byte ends a name or value.
// - One pair of matching quotes (" or ') around a value is removed when the
//   value fits the caller's buffer; text after a value is part of it.
#ifndef MOXTRACE_PLATFORM_PROFILEPARSER_H_
#define MOXTRACE_PLATFORM_PROFILEPARSER_H_

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace moxtrace::platform {

// True when the bytes start with a UTF-8 or UTF-16 byte order mark: such a
// file is read as Unicode, by these rules, on every platform.
bool HasByteOrderMark(std::string_view bytes);

// The file's bytes as the profile reader sees them: byte order marks dropped,
// UTF-16 turned into UTF-8.
std::string DecodeProfileText(std::string_view bytes);

// The raw value of `key` in `section` of decoded INI text, before quotes are
// removed or anything is cut; nullopt when the section or key is missing or
// the key has no '='.
std::optional<std::string> FindProfileValue(std::string_view text,
                                            std::string_view section,
                                            std::string_view key);

// What Win32 copies of a raw value into a buffer of `bufferChars` characters
// (terminating zero included, so at most bufferChars - 1 come out), removing
// a pair of matching quotes. Win32 removes the closing quote only when the
// value after the opening quote is no longer than the buffer, and then it
// drops the last character copied, which for a value of exactly bufferChars
// characters after the opening quote is a character of the value itself.
std::string CopyProfileEntry(std::string_view value, std::size_t bufferChars);

// The number that GetPrivateProfileIntA makes of a copied value: leading
// control characters and blanks skipped, one '+' or '-', a base prefix "0x",
// "0o" or "0b" (lower case only), then digits of that base up to the first
// other character, accumulated modulo 2^32 and negated for '-'.
int ParseProfileInt(std::string_view value);

// GetPrivateProfileStringA(section, key, "", buffer, 256, file) over the
// bytes of the file: the value cut to 255 characters, empty when missing.
std::string ProfileString(std::string_view fileBytes, std::string_view section,
                          std::string_view key);

// A value that names a path, read whole: as ProfileString reads it, but from
// a buffer of maxChars + 3 characters; empty when it is missing or longer
// than maxChars, as a cut path would name another file, and in UTF-16 text
// when it holds a lone surrogate (which decodes to U+FFFD).
std::string ProfilePath(std::string_view fileBytes, std::string_view section,
                        std::string_view key, std::size_t maxChars);

// GetPrivateProfileIntA(section, key, fallback, file) over the bytes of the
// file: `fallback` when the value is missing or empty. Win32 reads the value
// into a buffer of 30 characters first, so only its first 29 count.
int ProfileInt(std::string_view fileBytes, std::string_view section, std::string_view key,
               int fallback);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_PROFILEPARSER_H_
