// The one conversion that the library refuses in a host's format: %n, which
// stores through a pointer argument instead of printing one. A format that
// an attacker shaped (a device name logged as the format) would turn it into
// a write anywhere in the host, and msvcrt.dll may end the process on it.
#ifndef MOXTRACE_TRACE_FORMATCHECK_H_
#define MOXTRACE_TRACE_FORMATCHECK_H_

namespace moxtrace::trace {

// True when `format` (not null) holds a %n conversion, with any flags,
// width, precision and length modifiers between the two characters that the
// C99 or the Microsoft printf knows (%hn, %lln, %I64n, %-5n, %*n ...); "%%n"
// is a percent sign and an n.
bool StoresCharacterCount(const char* format);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_FORMATCHECK_H_
