// The affinity mask through sched_getaffinity, sized for machines of more
// processors than a plain cpu_set_t holds.
#include <sched.h>

#include <cerrno>
#include <cstddef>
#include <thread>

#include "platform/UsableCpus.h"

namespace moxtrace::platform {

unsigned UsableCpus() {
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(static_cast<unsigned>(cpus));
    if (set == nullptr) {
      break;
    }
    const std::size_t size = CPU_ALLOC_SIZE(static_cast<unsigned>(cpus));
    const int got = sched_getaffinity(0, size, set);
    const int error = errno;
    const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got == 0) {
      return count > 0 ? static_cast<unsigned>(count) : 1;
    }
    if (error != EINVAL) {
      break;
    }
    // The kernel's mask is larger than this one: try a larger one.
  }
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

}  // namespace moxtrace::platform
