// Opening and closing module logs (OpenMoxLogFile, CloseMoxLogFile).
#ifndef MOXTRACE_TRACE_MODULELOG_H_
#define MOXTRACE_TRACE_MODULELOG_H_

namespace moxtrace::trace {

// Whether an open has found its module switched on and created the log root
// in this process. It is never reset. For tests: the once-only creation can
// be observed only in a process where this is still false.
bool FirstOpenDone();

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_MODULELOG_H_
