// Paths between the library's UTF-8 form and the UTF-16 form of the system's
// wide functions, whole at any length: never cut, never through a code page.
#ifndef MOXTRACE_PLATFORM_WIN32_WIDEPATH_H_
#define MOXTRACE_PLATFORM_WIN32_WIDEPATH_H_

#include <cstddef>
#include <string>

namespace moxtrace::platform {

// UTF-16 of UTF-8 text; empty when the text is empty or no valid UTF-8.
std::wstring WideFromUtf8(const std::string& text);

// UTF-8 of n UTF-16 units; a lone surrogate becomes U+FFFD.
std::string Utf8FromWide(const wchar_t* text, std::size_t n);

// The path as the wide file functions take it: as it is while it is shorter
// than the longest directory path of the classic form (MAX_PATH less 12,
// what CreateDirectoryW allows), else made absolute by GetFullPathNameW and
// given the "\\?\" form ("\\?\UNC\" for a share), which the system takes up
// to 32767 characters. A path in that form or the device form already is
// left as it is. Empty when the path is no valid UTF-8 or cannot be made
// whole: the caller refuses it.
std::wstring SystemPath(const std::string& path);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_WIN32_WIDEPATH_H_
