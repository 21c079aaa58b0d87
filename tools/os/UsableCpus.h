// How many processors the reader may run on.
#ifndef MOXTRACE_TOOLS_OS_USABLECPUS_H_
#define MOXTRACE_TOOLS_OS_USABLECPUS_H_

namespace moxtrace::tools {

// The processors in the process's affinity mask (what taskset or a
// container's cpuset leaves it), else the machine's; at least 1. Threads
// beyond these only take turns on the same cores and hold memory.
unsigned UsableCpus();

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_OS_USABLECPUS_H_
