// How many processors the reader may run on. Used by moxlog only.
#ifndef MOXTRACE_PLATFORM_USABLECPUS_H_
#define MOXTRACE_PLATFORM_USABLECPUS_H_

namespace moxtrace::platform {

// The processors in the process's affinity mask (what taskset or a
// container's cpuset leaves it), else the machine's; at least 1. Threads
// beyond these only take turns on the same cores and hold memory.
unsigned UsableCpus();

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_USABLECPUS_H_
