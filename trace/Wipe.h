// Wiping secrets from memory: the one way the library clears every copy
// of a key it no longer needs, on the stack or elsewhere.
#ifndef MOXTRACE_TRACE_WIPE_H_
#define MOXTRACE_TRACE_WIPE_H_

#include <cstddef>
#include <type_traits>

// On a function that works with a key: every register that a call may
// clobber is zeroed as it returns, so that no word of the key stays in one
// for the host's code to store (a lazy-binding stub of the dynamic loader
// saves them all on the host's stack at its next first call of an import).
// Nothing where the compiler has no such attribute.
#if defined(__has_attribute)
#if __has_attribute(zero_call_used_regs)
#define MOXTRACE_CLEARS_REGISTERS __attribute__((zero_call_used_regs("all")))
#endif
#endif
#if !defined(MOXTRACE_CLEARS_REGISTERS)
#define MOXTRACE_CLEARS_REGISTERS
#endif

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
