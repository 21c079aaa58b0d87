// A host's message through msvcrt.dll's _vsnprintf: the C runtime that the
// DLL imports, whose rules a host built with Microsoft's compiler passes its
// arguments by (an 8-byte long double; %I64d, %I32d, %Iu, %S and %hs). The
// C99 printf of MinGW-w64 that the rest of the library uses would read a
// 12-byte long double and misread everything after it.
#include "platform/HostFormat.h"

#include <stdio.h>

#include <cstring>

namespace moxtrace::platform {

int FormatHostMessage(char* out, std::size_t size, const char* format,
                      std::va_list args) {
  // _vsnprintf writes at most `count` characters and leaves the terminator
  // out when the text fills them (then it returns -1), so the last byte is
  // kept for a terminator of its own.
  const std::size_t count = size - 1;
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): the caller started it.
  const int formatted = ::_vsnprintf(out, count, format, args);
  out[count] = '\0';
  if (formatted >= 0 && static_cast<std::size_t>(formatted) <= count) {
    out[formatted] = '\0';
  }
  return static_cast<int>(std::strlen(out));
}

}  // namespace moxtrace::platform
