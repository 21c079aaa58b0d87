// The callback stream on Windows. The C runtime has no custom streams (no
// fopencookie, no funopen), so the stream is the writing end of an
// anonymous pipe, and a thread of the stream's own reads the other end and
// hands what arrives to the function, in the order written. Close closes the
// writing end and waits for that thread: everything written has been handed
// over when it returns. The pipe's handles are not inherited by children.
#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cstdint>
#include <new>
#include <thread>

#include "platform/CallbackStream.h"

namespace moxtrace::platform {
namespace {

class PipeStream final : public CallbackStream {
 public:
  PipeStream(void* context, StreamWriteFunction write)
      : context_(context), write_(write) {}
  ~PipeStream() override { Close(); }

  bool Open() {
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (::CreatePipe(&readEnd, &writeEnd, nullptr, 0) == 0) {
      return false;
    }
    const int fd =
        ::_open_osfhandle(reinterpret_cast<intptr_t>(writeEnd), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
      ::CloseHandle(readEnd);
      ::CloseHandle(writeEnd);
      return false;
    }
    stream_ = ::_fdopen(fd, "wb");
    if (stream_ == nullptr) {
      ::_close(fd);
      ::CloseHandle(readEnd);
      return false;
    }
    read_ = readEnd;
    try {
      pump_ = std::thread([this] { Pump(); });
    } catch (...) {
      (void)std::fclose(stream_);
      stream_ = nullptr;
      ::CloseHandle(read_);
      read_ = nullptr;
      return false;
    }
    return true;
  }

  std::FILE* stream() const override { return stream_; }

  void Close() override {
    if (stream_ == nullptr) {
      return;
    }
    // Closing the writing end ends the pump's reads once it has read the
    // rest.
    (void)std::fclose(stream_);
    stream_ = nullptr;
    pump_.join();
    ::CloseHandle(read_);
    read_ = nullptr;
  }

 private:
  // The pump's thread: reads until the writing end is closed. A write the
  // function refuses is lost; the pipe is drained all the same, so that the
  // writers never wait on it.
  void Pump() {
    char buffer[4096];
    for (;;) {
      DWORD got = 0;
      if (::ReadFile(read_, buffer, sizeof buffer, &got, nullptr) == 0 || got == 0) {
        return;  // ERROR_BROKEN_PIPE: the writing end is closed
      }
      (void)write_(context_, buffer, got);
    }
  }

  void* context_;
  StreamWriteFunction write_;
  std::FILE* stream_ = nullptr;
  HANDLE read_ = nullptr;
  std::thread pump_;
};

}  // namespace

std::unique_ptr<CallbackStream> OpenCallbackStream(void* context,
                                                   StreamWriteFunction write) {
  std::unique_ptr<PipeStream> stream(new (std::nothrow) PipeStream(context, write));
  if (!stream || !stream->Open()) {
    return nullptr;
  }
  return stream;
}

}  // namespace moxtrace::platform
