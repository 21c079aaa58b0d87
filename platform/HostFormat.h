// The formatting of a host's message: the printf family of the C runtime that
// the host passes its arguments for. On Windows that is msvcrt.dll's, which
// the DLL imports and whose rules a host built with Microsoft's compiler
// follows (long double is a double there, %I64d and %S are its own); the
// rest of the library formats with the C99 functions of its own runtime.
#ifndef MOXTRACE_PLATFORM_HOSTFORMAT_H_
#define MOXTRACE_PLATFORM_HOSTFORMAT_H_

#include <cstdarg>
#include <cstddef>

namespace moxtrace::platform {

// Formats into `out` (`size` bytes, at least 1), cut to fit and always
// zero-terminated. Returns the length of the text in `out` up to its first
// zero (a %c of 0 ends it early), or a negative number when the C library
// reports an error of the format. `args` is used once; the caller ends it. A %n
// conversion must have been refused before: the runtime may store through it, or end the
// process.
int FormatHostMessage(char* out, std::size_t size, const char* format, std::va_list args);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_HOSTFORMAT_H_
