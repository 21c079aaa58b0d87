// A stdio stream whose bytes go to a function rather than to a file, so
// that everything written through stdio (a parser's messages, fprintf) can
// be passed through a filter first. Used by moxlog only.
#ifndef MOXTRACE_PLATFORM_CALLBACKSTREAM_H_
#define MOXTRACE_PLATFORM_CALLBACKSTREAM_H_

#include <cstddef>
#include <cstdio>

namespace moxtrace::platform {

// Takes `size` bytes written to the stream; false fails the write. Called on
// the writing thread, inside the C library: it must not throw.
using StreamWriteFunction = bool (*)(void* context, const char* bytes, std::size_t size);

// A write-only stream that hands each write to `write` with `context`, or
// nullptr when none can be made. The caller closes it with fclose; `context`
// must outlive it. The stream is fully buffered until the caller sets
// otherwise with setvbuf.
std::FILE* OpenCallbackStream(void* context, StreamWriteFunction write);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_CALLBACKSTREAM_H_
