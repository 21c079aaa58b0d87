// A bounded look-ahead over a byte stream. The reader never holds more than
// one window of a log, whatever the log's size, and can look at the bytes
// of a record before deciding to step over them.
#ifndef MOXTRACE_TOOLS_INPUT_BYTEWINDOW_H_
#define MOXTRACE_TOOLS_INPUT_BYTEWINDOW_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

namespace moxtrace::tools {

class ByteWindow {
 public:
  // `file` must stay open while the window is in use; the window does not
  // own it. `capacity` is the most that Fill can be asked for. The window
  // starts at stream offset `offset`, and the bytes of `pending`, read from
  // the stream already by someone else, come before what `file` still holds.
  ByteWindow(std::FILE* file, std::size_t capacity, uint64_t offset = 0,
             std::string_view pending = {});

  // Makes at least n bytes (n <= capacity) available from the current
  // position, reading only what is missing. Returns the number available:
  // fewer than n when the stream has no more for now, or on a read error.
  // After the end of a file a later Fill reads again, so a growing file can
  // be followed.
  std::size_t Fill(std::size_t n);

  // The bytes from the current position; available() of them are valid.
  const uint8_t* data() const { return buffer_.data() + begin_; }
  std::size_t available() const { return end_ - begin_; }

  // The stream offset of the current position.
  uint64_t offset() const { return offset_; }

  // Steps n (<= available()) bytes forward.
  void Consume(std::size_t n);

  // The errno of the first failed read, 0 when none has failed.
  int error() const { return error_; }

 private:
  std::FILE* file_;
  std::vector<uint8_t> buffer_;  // fixed size: capacity, never grown
  std::vector<uint8_t> pending_;
  std::size_t pendingAt_ = 0;  // pending_ bytes already in the buffer
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  uint64_t offset_ = 0;
  int error_ = 0;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_INPUT_BYTEWINDOW_H_
