// The callback stream on Windows. The Microsoft C runtime has no custom
// streams (no fopencookie, no funopen), so none is made here yet: a Windows
// reader must write its messages through a function of its own rather than
// through a FILE*. Until it does, OpenCallbackStream fails and moxlog says
// so and stops rather than writing unmasked messages.
#include "platform/CallbackStream.h"

namespace moxtrace::platform {

std::FILE* OpenCallbackStream(void* /*context*/, StreamWriteFunction /*write*/) {
  return nullptr;
}

}  // namespace moxtrace::platform
