// printf-style text for the reader's messages.
#include "tools/message/FormatText.h"

#include <cstdarg>
#include <cstdio>

namespace moxtrace::tools {

std::string FormatText(const char* format, ...) {
  char text[768];
  va_list args;
  va_start(args, format);
  // The analyzer loses track of va_start here now and then.
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized)
  (void)std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

}  // namespace moxtrace::tools
