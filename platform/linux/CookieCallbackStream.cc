// The callback stream on the C library's custom streams (glibc's
// fopencookie).
#include <stdio.h>
#include <sys/types.h>

#include <new>

#include "platform/CallbackStream.h"

namespace moxtrace::platform {
namespace {

struct Cookie {
  void* context;
  StreamWriteFunction write;
};

}  // namespace

std::FILE* OpenCallbackStream(void* context, StreamWriteFunction write) {
  auto* cookie = new (std::nothrow) Cookie{context, write};
  if (cookie == nullptr) {
    return nullptr;
  }
  cookie_io_functions_t functions{};
  functions.write = [](void* c, const char* bytes, size_t size) -> ssize_t {
    const auto* self = static_cast<Cookie*>(c);
    return self->write(self->context, bytes, size) ? static_cast<ssize_t>(size) : -1;
  };
  functions.close = [](void* c) -> int {
    delete static_cast<Cookie*>(c);
    return 0;
  };
  std::FILE* stream = fopencookie(cookie, "w", functions);
  if (stream == nullptr) {
    delete cookie;
  }
  return stream;
}

}  // namespace moxtrace::platform
