// The private-profile (INI) rules of Win32, as a pure function over the text
// of a file, so that one MoxTraceCfg.ini reads the same on every platform.
#ifndef MOXTRACE_PLATFORM_POSIX_PROFILEPARSER_H_
#define MOXTRACE_PLATFORM_POSIX_PROFILEPARSER_H_

#include <optional>
#include <string>
#include <string_view>

namespace moxtrace::platform {

// The value of `key` in `section` of the INI text, or nullopt when the
// section or key is missing. The value is not cut to any length here.
std::optional<std::string> FindProfileValue(std::string_view text,
                                            std::string_view section,
                                            std::string_view key);

// The number that GetPrivateProfileIntA makes of a value.
int ParseProfileInt(std::string_view value);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_POSIX_PROFILEPARSER_H_
