// What the trace log keeps for the process, one object for each environment
// (platform/Environment.h): the process's own, built at load and never
// destroyed, or a test's, which starts with nothing open and nothing set.
#ifndef MOXTRACE_TRACE_LIBRARYSTATE_H_
#define MOXTRACE_TRACE_LIBRARYSTATE_H_

#include <atomic>
#include <cstdint>

#include "platform/Once.h"
#include "trace/LogKey.h"
#include "trace/ModuleTable.h"

namespace moxtrace {

struct LibraryState {
  LibraryState() = default;
  // A test's state is destroyed only once none of its modules is open.
  ~LibraryState() { trace::WipeLogKey(setKey); }
  LibraryState(const LibraryState&) = delete;
  LibraryState& operator=(const LibraryState&) = delete;

  trace::ModuleTable modules;
  // The once-only creation of the log root, and whether it has been made.
  platform::Once firstOpen;
  std::atomic<bool> firstOpenDone{false};
  // The key of the last MoxSetLogKey; guarded as the call's contract says
  // (not while modules open on other threads).
  trace::LogKey setKey{};
  bool keyWasSet = false;
  // The failure reasons each module has said since its last successful
  // open, one bit a code; the last slot is for numbers that are no module.
  std::atomic<std::uint32_t> saidReasons[trace::kOpenableModuleCount + 1] = {};
};

namespace trace {

// The state of the environment in force.
LibraryState& CurrentLibraryState();

}  // namespace trace
}  // namespace moxtrace

#endif  // MOXTRACE_TRACE_LIBRARYSTATE_H_
