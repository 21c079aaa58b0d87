// Finding a %n conversion in a host's format.
#include "trace/FormatCheck.h"

#include <cstring>

namespace moxtrace::trace {
namespace {

// Everything that may stand between '%' and the conversion letter in either
// runtime: flags, width and precision (digits, '*', '.', and '$' of a
// positional argument, which glibc takes), and the length
// modifiers of C99 (hh h l ll j z t L) and of Microsoft (I I32 I64 w q).
bool IsInsideConversion(char c) {
  return c != '\0' && std::strchr("-+ #0'123456789*.$hljztLIwq", c) != nullptr;
}

}  // namespace

bool StoresCharacterCount(const char* format) {
  for (const char* at = std::strchr(format, '%'); at != nullptr;
       at = std::strchr(at, '%')) {
    ++at;
    if (*at == '%') {
      ++at;
      continue;
    }
    while (IsInsideConversion(*at)) {
      ++at;
    }
    if (*at == 'n') {
      return true;
    }
  }
  return false;
}

}  // namespace moxtrace::trace
