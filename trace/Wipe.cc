// Stores that the compiler keeps.
#include "trace/Wipe.h"

namespace moxtrace::trace {

void WipeMemory(void* data, std::size_t size) {
  // Volatile stores are side effects: no optimisation, across files or
  // not, may remove them.
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) {
    bytes[i] = 0;
  }
}

}  // namespace moxtrace::trace
