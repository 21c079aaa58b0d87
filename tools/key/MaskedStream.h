// Standard error as moxlog writes it: a stream that passes everything
// through a KeyMask on its way to the real one, so that no message, the
// parser's, a command's or one still to be written, can show a key.
#ifndef MOXTRACE_TOOLS_KEY_MASKEDSTREAM_H_
#define MOXTRACE_TOOLS_KEY_MASKEDSTREAM_H_

#include <cstdio>
#include <string>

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
  std::FILE* get() const { return stream_; }

 private:
  // A run of hex digits may reach over two writes; the end of what has
  // been written is held back while it could be the start of one.
  void Write(const char* bytes, std::size_t size);
  void Emit(std::string_view text);

  std::FILE* target_;
  const KeyMask& mask_;
  std::string held_;
  std::FILE* stream_ = nullptr;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_KEY_MASKEDSTREAM_H_
