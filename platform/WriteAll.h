// The write loop that every platform's log file shares: one system write
// after another until every byte is taken or the system names a reason.
#ifndef MOXTRACE_PLATFORM_WRITEALL_H_
#define MOXTRACE_PLATFORM_WRITEALL_H_

#include <cstddef>

#include "platform/Platform.h"

namespace moxtrace::platform {

// `writeOnce(data, n)` makes one system write and returns what it did. The
// loop stops at the first error, and calls a write that takes nothing and
// names no error a short write, so that it can never spin.
template <typename WriteOnce>
WriteResult WriteAll(const char* bytes, std::size_t n, WriteOnce&& writeOnce) {
  WriteResult result;
  while (result.written < n) {
    const WriteResult step = writeOnce(bytes + result.written, n - result.written);
    result.written += step.written;
    if (step.error != WriteError::kNone) {
      result.error = step.error;
      break;
    }
    if (step.written == 0) {
      result.error = WriteError::kShortWrite;
      break;
    }
  }
  return result;
}

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_WRITEALL_H_
