// A stdio stream whose bytes go to a function rather than to a file, so
// that everything written through stdio (a parser's messages, fprintf) can
// be passed through a filter first. Used by moxlog only.
#ifndef MOXTRACE_PLATFORM_CALLBACKSTREAM_H_
#define MOXTRACE_PLATFORM_CALLBACKSTREAM_H_

#include <cstddef>
#include <cstdio>
#include <memory>

namespace moxtrace::platform {

// Takes `size` bytes written to the stream; false fails the write. Called
// one call at a time, in the order of the writes, inside the C library or
// on a thread of the stream's own (Windows, whose C runtime has no custom
// streams): it must not throw.
using StreamWriteFunction = bool (*)(void* context, const char* bytes, std::size_t size);

// A write-only stream that hands what is written to a function.
class CallbackStream {
 public:
  virtual ~CallbackStream() = default;
  CallbackStream(const CallbackStream&) = delete;
  CallbackStream& operator=(const CallbackStream&) = delete;

  // The stream; the owner writes to it and never closes it itself.
  virtual std::FILE* stream() const = 0;

  // Closes the stream; once it returns, every byte written has been handed
  // to the function and the function is not called again. Destruction
  // closes a stream that is still open.
  virtual void Close() = 0;

 protected:
  CallbackStream() = default;
};

// A stream that hands each write to `write` with `context`, or nullptr
// when none can be made. `context` must outlive the stream's Close. The
// stream is fully buffered until the caller sets otherwise with setvbuf.
std::unique_ptr<CallbackStream> OpenCallbackStream(void* context,
                                                   StreamWriteFunction write);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_CALLBACKSTREAM_H_
