// Prints what the platform makes of this program's own path, so that a test
// can run copies of it from paths of chosen lengths.
#include <cstdio>

#include "platform/Platform.h"

int main() {
  std::printf("%s\n", moxtrace::platform::ExecutablePath().c_str());
  return 0;
}
