// The look-ahead window: stdio does the buffering of the file, the window
// only keeps the bytes of the record under examination.
#include "tools/input/ByteWindow.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace moxtrace::tools {

ByteWindow::ByteWindow(std::FILE* file, std::size_t capacity, uint64_t offset,
                       std::string_view pending)
    : file_(file),
      buffer_(capacity),
      pending_(pending.begin(), pending.end()),
      offset_(offset) {}

std::size_t ByteWindow::Fill(std::size_t n) {
  if (n > buffer_.size()) {
    n = buffer_.size();
  }
  if (available() >= n || error_ != 0) {
    return available();
  }
  if (begin_ + n > buffer_.size()) {
    std::memmove(buffer_.data(), buffer_.data() + begin_, available());
    end_ -= begin_;
    begin_ = 0;
  }
  if (pendingAt_ < pending_.size()) {
    const std::size_t take = std::min(n - available(), pending_.size() - pendingAt_);
    std::memcpy(buffer_.data() + end_, pending_.data() + pendingAt_, take);
    pendingAt_ += take;
    end_ += take;
    if (available() >= n) {
      return available();
    }
  }
  // Ask stdio for exactly what is missing: on a pipe a larger request would
  // wait for bytes that nobody needs yet.
  const std::size_t missing = n - available();
  errno = 0;
  const std::size_t got = std::fread(buffer_.data() + end_, 1, missing, file_);
  end_ += got;
  if (got < missing) {
    if (std::ferror(file_)) {
      error_ = errno != 0 ? errno : EIO;
    }
    // Forget the end of the file, so that the next Fill sees appended bytes.
    std::clearerr(file_);
  }
  return available();
}

void ByteWindow::Consume(std::size_t n) {
  if (n > available()) {
    n = available();
  }
  begin_ += n;
  offset_ += n;
  if (begin_ == end_) {
    begin_ = end_ = 0;
  }
}

}  // namespace moxtrace::tools
