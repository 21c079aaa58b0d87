// Standard error as moxlog writes it: a stream that passes everything
// through a KeyMask on its way to the real one, so that no message, the
// parser's, a command's or one still to be written, can show a key.
#ifndef MOXTRACE_TOOLS_KEY_MASKEDSTREAM_H_
#define MOXTRACE_TOOLS_KEY_MASKEDSTREAM_H_

#include <cstdio>
#include <memory>
#include <string>

#include "platform/CallbackStream.h"
#include "tools/key/KeyMask.h"

namespace moxtrace::tools {

class MaskedStream {
 public:
  // `target` and `mask` must outlive this object; keys added to `mask` later
  // are masked from then on. The stream is unbuffered, like standard error.
  MaskedStream(std::FILE* target, const KeyMask& mask);
  // Writes out what was held back and closes the stream, not `target`.
  ~MaskedStream();
  MaskedStream(const MaskedStream&) = delete;
  MaskedStream& operator=(const MaskedStream&) = delete;

  // The stream to write messages to; nullptr when it could not be made.
  std::FILE* get() const { return stream_ ? stream_->stream() : nullptr; }

 private:
  // A run of hex digits may reach over two writes; the end of what has
  // been written is held back while it could be the start of one. Called
  // by the platform's stream, one call at a time, perhaps on a thread of
  // its own: held_ is touched there only, and here once that stream is
  // closed.
  void Write(const char* bytes, std::size_t size);
  void Emit(std::string_view text);

  std::FILE* target_;
  const KeyMask& mask_;
  std::string held_;
  std::unique_ptr<platform::CallbackStream> stream_;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_KEY_MASKEDSTREAM_H_
