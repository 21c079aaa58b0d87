// The process's own library state, and the way to the one in force.
#include "trace/LibraryState.h"

#include "platform/Environment.h"

namespace moxtrace::trace {
namespace {

// Never destroyed, so that a host thread that still writes while the process
// exits (static destructors run while other threads go on) never meets a
// destroyed table: the library never closes open logs by itself. Built
// before any host code can call the library (a library's initialisation
// runs before that of the code that uses it).
union ProcessState {
  ProcessState() : state() {}
  ~ProcessState() {}  // NOLINT(modernize-use-equals-default): keeps the state
  ProcessState(const ProcessState&) = delete;
  ProcessState& operator=(const ProcessState&) = delete;
  LibraryState state;
};
ProcessState g_processState;

}  // namespace

LibraryState& CurrentLibraryState() {
  LibraryState* state = platform::CurrentEnvironment().library;
  return state != nullptr ? *state : g_processState.state;
}

}  // namespace moxtrace::trace
