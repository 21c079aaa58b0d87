// The write loop that every platform's log file shares: one system write
// after another until every byte is taken or the system names a reason.
#ifndef MOXTRACE_PLATFORM_WRITEALL_H_
#define MOXTRACE_PLATFORM_WRITEALL_H_

#include <cstddef>
#include <optional>

#include "platform/Environment.h"
#include "platform/Platform.h"

namespace moxtrace::platform {

// One system write through `systemWrite(data, n)`, or what the installed
// write faults (the test seam) make of it: then only the first bytes they
// allow really go to the file, and the write reports their error. The seam
// lives here, in the one loop that every platform's log file runs, so that
// the operating-system files hold no test code.
template <typename SystemWrite>
WriteResult WriteOnceOrInjected(const char* data, std::size_t n,
                                SystemWrite& systemWrite) {
  const std::optional<WriteResult> injected = InjectedWrite(n);
  if (!injected) {
    return systemWrite(data, n);
  }
  const std::size_t allowed = injected->written < n ? injected->written : n;
  WriteResult step;
  if (allowed > 0) {
    step = systemWrite(data, allowed);
    if (step.error != WriteError::kNone) {
      return step;
    }
  }
  return WriteResult{step.written, injected->error};
}

// `systemWrite(data, n)` makes one system write and returns what it did.
// The loop stops at the first error, and calls a write that takes nothing
// and names no error a short write, so that it can never spin.
template <typename SystemWrite>
WriteResult WriteAll(const char* bytes, std::size_t n, SystemWrite&& systemWrite) {
  WriteResult result;
  while (result.written < n) {
    const WriteResult step =
        WriteOnceOrInjected(bytes + result.written, n - result.written, systemWrite);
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
