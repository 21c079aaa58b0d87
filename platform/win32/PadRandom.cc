// Padding draws on Windows: msvcrt's rand() keeps its state per thread
// already, so it takes no lock that other threads wait on.
#include "platform/PadRandom.h"

#include <cstdlib>

namespace moxtrace::platform {

int PadRandom() { return std::rand(); }

}  // namespace moxtrace::platform
