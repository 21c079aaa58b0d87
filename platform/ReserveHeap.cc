// The reserve's first-fit allocation and its release with merging.
#include "platform/ReserveHeap.h"

#include <cstdint>
#include <new>

namespace moxtrace::platform {

void* ReserveHeap::Take(std::size_t size) {
  if (!started_) {
    // One free block over the whole buffer, from its first aligned byte.
    started_ = true;
    const std::size_t skip =
        (kAlignment - reinterpret_cast<std::uintptr_t>(buffer_) % kAlignment) %
        kAlignment;
    if (size_ > skip + sizeof(Header)) {
      const std::size_t room = (size_ - skip - sizeof(Header)) / kAlignment * kAlignment;
      free_ = new (buffer_ + skip) Header{room, nullptr};
    }
  }
  const std::size_t wanted =
      size == 0 ? kAlignment : (size + kAlignment - 1) / kAlignment * kAlignment;
  if (wanted < size) {
    return nullptr;  // the rounding overflowed
  }
  for (Header** link = &free_; *link != nullptr; link = &(*link)->next) {
    Header* block = *link;
    if (block->size < wanted) {
      continue;
    }
    // The rest of a large block stays free, when it can hold a header and
    // some bytes.
    if (block->size - wanted >= sizeof(Header) + kAlignment) {
      auto* rest =
          reinterpret_cast<Header*>(reinterpret_cast<unsigned char*>(block + 1) + wanted);
      *rest = Header{block->size - wanted - sizeof(Header), block->next};
      block->size = wanted;
      *link = rest;
    } else {
      *link = block->next;
    }
    return block + 1;
  }
  return nullptr;
}

void ReserveHeap::Give(void* memory) {
  Header* block = static_cast<Header*>(memory) - 1;
  auto end = [](const Header* h) {
    return reinterpret_cast<const unsigned char*>(h + 1) + h->size;
  };
  Header* previous = nullptr;
  Header* next = free_;
  while (next != nullptr && next < block) {
    previous = next;
    next = next->next;
  }
  block->next = next;
  if (next != nullptr && end(block) == reinterpret_cast<const unsigned char*>(next)) {
    block->size += sizeof(Header) + next->size;
    block->next = next->next;
  }
  if (previous == nullptr) {
    free_ = block;
    return;
  }
  previous->next = block;
  if (end(previous) == reinterpret_cast<const unsigned char*>(block)) {
    previous->size += sizeof(Header) + block->size;
    previous->next = block->next;
  }
}

}  // namespace moxtrace::platform
