// The masking stream, on the platform's callback stream, so that
// everything written through stdio reaches it.
#include "tools/key/MaskedStream.h"

namespace moxtrace::tools {
namespace {

// The characters that may belong to a run of hex digits still open.
bool MayContinueRun(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') ||
         c == ' ' || c == '\t' || c == '\v' || c == '\f';
}

}  // namespace

MaskedStream::MaskedStream(std::FILE* target, const KeyMask& mask)
    : target_(target), mask_(mask) {
  // Nothing may be thrown through the C library: a message that cannot be
  // masked for want of memory is not written.
  stream_ = platform::OpenCallbackStream(
      this, [](void* self, const char* bytes, std::size_t size) -> bool {
        try {
          static_cast<MaskedStream*>(self)->Write(bytes, size);
          return true;
        } catch (...) {
          return false;
        }
      });
  if (stream_) {
    (void)std::setvbuf(stream_->stream(), nullptr, _IONBF, 0);
  }
}

MaskedStream::~MaskedStream() {
  if (stream_) {
    (void)std::fflush(stream_->stream());
    stream_->Close();
  }
  try {
    Emit(held_);
  } catch (...) {
    // Out of memory at the very end: the rest is not written.
  }
}

void MaskedStream::Write(const char* bytes, std::size_t size) {
  held_.append(bytes, size);
  std::size_t keep = held_.size();
  while (keep > 0 && MayContinueRun(held_[keep - 1])) {
    --keep;
  }
  Emit(std::string_view(held_).substr(0, keep));
  held_.erase(0, keep);
}

void MaskedStream::Emit(std::string_view text) {
  if (text.empty()) {
    return;
  }
  const std::string masked = mask_.Apply(text);
  (void)std::fwrite(masked.data(), 1, masked.size(), target_);
  (void)std::fflush(target_);
}

}  // namespace moxtrace::tools
