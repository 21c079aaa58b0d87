// printf-style text for the reader's messages.
#ifndef MOXTRACE_TOOLS_MESSAGE_FORMATTEXT_H_
#define MOXTRACE_TOOLS_MESSAGE_FORMATTEXT_H_

#include <string>

namespace moxtrace::tools {

// The formatted text, cut at 767 characters: a message names at most a
// file, some offsets and a reason, so a longer one is already unreadable.
std::string FormatText(const char* format, ...)
#if defined(__MINGW32__)
    // The C99 formatting of MinGW-w64's own runtime (the build's
    // __USE_MINGW_ANSI_STDIO), not msvcrt.dll's.
    __attribute__((format(gnu_printf, 1, 2)))
#elif defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_MESSAGE_FORMATTEXT_H_
