// Wiping secrets from memory: the one way the library clears every copy
// of a key it no longer needs, on the stack or elsewhere.
#ifndef MOXTRACE_TRACE_WIPE_H_
#define MOXTRACE_TRACE_WIPE_H_

#include <cstddef>
#include <type_traits>

namespace moxtrace::trace {

// Overwrites the `size` bytes at `data` with zeros. The stores are made
// even where the bytes are never read again (the end of a local's life),
// which a plain memset need not be: the compiler may drop that.
void WipeMemory(void* data, std::size_t size);

// Wipes one object of plain bytes, such as a key or the key's words.
template <typename T>
void WipeObject(T& object) {
  static_assert(std::is_trivially_copyable_v<T>, "only plain bytes are wiped");
  WipeMemory(&object, sizeof object);
}

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_WIPE_H_
