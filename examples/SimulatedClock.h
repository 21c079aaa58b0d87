// The example's clock seam: a local time and tick counter that move only when
// the call's driver moves them, so that a replayed minute reads as a real
// one in the trace lines and the report's tick counts. Installed for the
// library while the object lives, in an environment of its own: modules
// opened under it are closed at its end, and a key set before it does not
// reach it. The rest of the example uses only
// MoxTrace.h; this seam and the executable's folder are the only things it
// takes from inside the library (SimulatedClock.cc), which is why it links
// the library statically where a real host links MoxTrace::moxtrace.
#ifndef MOXTRACE_EXAMPLES_SIMULATEDCLOCK_H_
#define MOXTRACE_EXAMPLES_SIMULATEDCLOCK_H_

#include <cstdint>
#include <memory>
#include <string>

namespace moxtrace::trace {
class TestEnvironment;
}  // namespace moxtrace::trace

namespace moxtrace::examples {

class SimulatedClock {
 public:
  // The clock starts at `startOfDayMs` after midnight, with the tick
  // counter at `startTicks`, and stands still until SetElapsed.
  SimulatedClock(std::uint32_t startOfDayMs, std::uint32_t startTicks);
  ~SimulatedClock();  // the system's clock and the process's state again
  SimulatedClock(const SimulatedClock&) = delete;
  SimulatedClock& operator=(const SimulatedClock&) = delete;

  // Moves the clock; threads that log may read it meanwhile.
  void SetElapsed(std::uint32_t ms);

 private:
  class Source;
  std::unique_ptr<Source> source_;
  std::unique_ptr<trace::TestEnvironment> environment_;
};

// The folder of the running executable, with its trailing separator.
std::string ExecutableFolder();

// The separator that ends a folder in a path of this platform.
char FolderSeparator();

}  // namespace moxtrace::examples

#endif  // MOXTRACE_EXAMPLES_SIMULATEDCLOCK_H_
