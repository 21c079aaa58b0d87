// A fixed reserve of memory, handed out when the C runtime's heap refuses an
// allocation of the library, so that a short heap never makes the library
// report a failure by throwing (see platform/win32/ReserveAllocation.cc).
// First fit over an address-ordered free list of the caller's buffer, with
// neighbours merged again on release. Not thread-safe: the caller locks.
#ifndef MOXTRACE_PLATFORM_RESERVEHEAP_H_
#define MOXTRACE_PLATFORM_RESERVEHEAP_H_

#include <cstddef>

namespace moxtrace::platform {

class ReserveHeap {
 public:
  // Every block is aligned to, and sized in, this many bytes.
  static constexpr std::size_t kAlignment = 16;

  // Manages the `size` bytes at `buffer`, which must outlive it, from their
  // first byte aligned to kAlignment. Nothing is written to the buffer
  // before the first Take.
  // constexpr: a static reserve is ready before any constructor of the
  // program runs, for whatever allocates first.
  constexpr ReserveHeap(unsigned char* buffer, std::size_t size)
      : buffer_(buffer), size_(size) {}
  ReserveHeap(const ReserveHeap&) = delete;
  ReserveHeap& operator=(const ReserveHeap&) = delete;

  // A block of at least `size` bytes, or nullptr when no free block is large
  // enough.
  void* Take(std::size_t size);
  // Returns a block that Take gave.
  void Give(void* block);
  // Whether `block` lies in the reserve (and so must go back through Give).
  bool Owns(const void* block) const {
    const auto* at = static_cast<const unsigned char*>(block);
    return at >= buffer_ && at < buffer_ + size_;
  }

 private:
  struct alignas(kAlignment) Header {
    std::size_t size;  // of the block after the header
    Header* next;      // the next free block, while this one is free
  };

  unsigned char* buffer_;
  std::size_t size_;
  Header* free_ = nullptr;
  bool started_ = false;
};

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_RESERVEHEAP_H_
