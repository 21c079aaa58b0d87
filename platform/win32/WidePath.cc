// UTF-8 and UTF-16 paths for the wide functions of the system.
#include "platform/win32/WidePath.h"

#include <windows.h>

#include <climits>
#include <cwchar>

#include "platform/Platform.h"

namespace moxtrace::platform {
namespace {

// The classic form's limit for a directory: MAX_PATH less room for an 8.3
// file name, which CreateDirectoryW keeps.
constexpr std::size_t kClassicLimit = MAX_PATH - 12;
// The longest path the system takes in the "\\?\" form, its prefix included.
constexpr DWORD kLongestSystemPath = 32767;

bool StartsWith(const std::wstring& s, const wchar_t* prefix) {
  return s.compare(0, std::wcslen(prefix), prefix) == 0;
}

}  // namespace

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty() || text.size() > INT_MAX) {
    return {};
  }
  const int length = static_cast<int>(text.size());
  const int n = ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length,
                                      nullptr, 0);
  if (n <= 0) {
    return {};
  }
  std::wstring wide(static_cast<std::size_t>(n), L'\0');
  ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(),
                        n);
  return wide;
}

std::string Utf8FromWide(const wchar_t* text, std::size_t n) {
  if (n == 0 || n > INT_MAX / 3) {
    return {};
  }
  const int length = static_cast<int>(n);
  const int bytes =
      ::WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) {
    return {};
  }
  std::string utf8(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, length, utf8.data(), bytes, nullptr, nullptr);
  return utf8;
}

std::wstring SystemPath(const std::string& path) {
  std::wstring wide = WideFromUtf8(path);
  if (wide.size() < kClassicLimit || StartsWith(wide, L"\\\\?\\") ||
      StartsWith(wide, L"\\\\.\\")) {
    return wide;
  }
  // GetFullPathNameW resolves what the long form does not: '/', "." and
  // "..", a relative path, a drive's current directory.
  std::wstring full(kLongestSystemPath + 1, L'\0');
  const DWORD n =
      ::GetFullPathNameW(wide.c_str(), kLongestSystemPath + 1, full.data(), nullptr);
  if (n == 0 || n > kLongestSystemPath) {
    return {};
  }
  full.resize(n);
  std::wstring whole;
  if (StartsWith(full, L"\\\\")) {
    whole = L"\\\\?\\UNC\\" + full.substr(2);
  } else {
    whole = L"\\\\?\\" + full;
  }
  if (whole.size() > kLongestSystemPath) {
    return {};
  }
  return whole;
}

}  // namespace moxtrace::platform
