// A growable byte buffer for building output: room is asked for up front,
// written through a pointer and then committed, so that a record costs no
// allocation once the buffer has grown to its working size.
#ifndef MOXTRACE_TOOLS_OUTPUT_BYTEBUFFER_H_
#define MOXTRACE_TOOLS_OUTPUT_BYTEBUFFER_H_

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace moxtrace::tools::output {

class ByteBuffer {
 public:
  ByteBuffer() = default;
  explicit ByteBuffer(std::size_t capacity) { Grow(capacity); }

  // Room for at least `n` more bytes, valid until the next Reserve.
  char* Reserve(std::size_t n) {
    if (capacity_ - size_ < n) {
      Grow(size_ + n);
    }
    return data_.get() + size_;
  }
  // Takes `n` of the bytes written into the room Reserve gave.
  void Commit(std::size_t n) { size_ += n; }

  void Append(std::string_view bytes) {
    if (bytes.empty()) {
      return;  // an empty view may have no data pointer at all
    }
    std::memcpy(Reserve(bytes.size()), bytes.data(), bytes.size());
    Commit(bytes.size());
  }
  void Append(char c) {
    *Reserve(1) = c;
    Commit(1);
  }

  void Clear() { size_ = 0; }
  // Drops what follows the first `size` bytes.
  void Truncate(std::size_t size) { size_ = size < size_ ? size : size_; }
  const char* data() const { return data_.get(); }
  char* data() { return data_.get(); }
  std::size_t size() const { return size_; }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  void Grow(std::size_t needed) {
    std::size_t capacity = capacity_ == 0 ? 4096 : capacity_;
    while (capacity < needed) {
      capacity *= 2;
    }
    std::unique_ptr<char[]> data(new char[capacity]);
    if (size_ > 0) {
      std::memcpy(data.get(), data_.get(), size_);
    }
    data_ = std::move(data);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace moxtrace::tools::output

#endif  // MOXTRACE_TOOLS_OUTPUT_BYTEBUFFER_H_
