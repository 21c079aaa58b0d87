// The process's affinity mask through GetProcessAffinityMask (one processor
// group, as a 32-bit process sees it).
#include <windows.h>

#include <thread>

#include "platform/UsableCpus.h"

namespace moxtrace::platform {

unsigned UsableCpus() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (::GetProcessAffinityMask(::GetCurrentProcess(), &process, &system) != 0) {
    unsigned count = 0;
    for (; process != 0; process &= process - 1) {
      ++count;
    }
    if (count > 0) {
      return count;
    }
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace moxtrace::platform
