// The failure slot on Linux: a thread_local int of trivial type, which
// needs no constructor, no destructor and no key of its own.
#include "platform/FailureSlot.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>

namespace moxtrace::platform {
namespace {

thread_local int t_failureCode = 0;

}  // namespace

int ThreadFailureCode() { return t_failureCode; }

void SetThreadFailureCode(int code) { t_failureCode = code; }

void WriteDebuggerLine(const char* /*line*/) {}

void AppendDebugLine(const char* path, const char* line) {
  // O_NONBLOCK: a FIFO that nobody reads fails the open at once (ENXIO)
  // instead of stopping the host; a FIFO that is read takes the line.
  const int fd = ::open(
      path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (fd < 0) {
    return;
  }
  char text[1024];
  const std::size_t n = ::strnlen(line, sizeof text - 1);
  std::memcpy(text, line, n);
  text[n] = '\n';
  (void)!::write(fd, text, n + 1);
  ::close(fd);
}

}  // namespace moxtrace::platform
