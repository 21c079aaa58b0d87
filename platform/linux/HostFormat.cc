// A host's message through the C library's vsnprintf, which cuts and
// terminates as C99 says.
#include "platform/HostFormat.h"

#include <cstdio>
#include <cstring>

namespace moxtrace::platform {

int FormatHostMessage(char* out, std::size_t size, const char* format,
                      std::va_list args) {
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): the caller started it.
  const int formatted = std::vsnprintf(out, size, format, args);
  if (formatted < 0) {
    out[0] = '\0';
    return formatted;
  }
  return static_cast<int>(std::strlen(out));
}

}  // namespace moxtrace::platform
