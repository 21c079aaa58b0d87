// The callback stream on the C library's custom streams (glibc's
// fopencookie): the function is called inside the C library, on the
// writing thread.
#include <stdio.h>
#include <sys/types.h>

#include <new>

#include "platform/CallbackStream.h"

namespace moxtrace::platform {
namespace {

// Turns output written to a std::FILE into calls of the caller's function: OpenCallbackStream
// builds the object, Open ties a C stream to it, and Close, run by the destructor at the latest,
// ends that stream.
class CookieStream final : public CallbackStream {
 public:
  CookieStream(void* context, StreamWriteFunction write)
      : context_(context), write_(write) {}
  ~CookieStream() override { Close(); }

  bool Open() {
    cookie_io_functions_t functions{};
    functions.write = [](void* c, const char* bytes, size_t size) -> ssize_t {
      const auto* self = static_cast<CookieStream*>(c);
      return self->write_(self->context_, bytes, size) ? static_cast<ssize_t>(size) : -1;
    };
    // The stream keeps this object's address as its cookie, so the object must stay in place until
    // Close.
    stream_ = fopencookie(this, "w", functions);
    return stream_ != nullptr;
  }

  std::FILE* stream() const override { return stream_; }

  // fclose flushes buffered bytes through write_, so context_ must still be valid here; a second
  // call finds null and does nothing.
  void Close() override {
    if (stream_ != nullptr) {
      (void)std::fclose(stream_);
      stream_ = nullptr;
    }
  }

 private:
  void* context_;
  StreamWriteFunction write_;
  std::FILE* stream_ = nullptr;
};

}  // namespace

std::unique_ptr<CallbackStream> OpenCallbackStream(void* context,
                                                   StreamWriteFunction write) {
  std::unique_ptr<CookieStream> stream(new (std::nothrow) CookieStream(context, write));
  // After a failed Open, stream_ is null and the destructor closes nothing.
  if (!stream || !stream->Open()) {
    return nullptr;
  }
  return stream;
}

}  // namespace moxtrace::platform
