// An environment of its own for a test, a fuzz target or a simulation: the
// seams it sets (a clock, write faults, a stop in a mend) and a fresh
// library state (no module open, no root made yet, no key set, no reason
// said, no file shared), in force for the life of the object. Linked into
// the internal library only; the shipped one has no way to install it.
#ifndef MOXTRACE_TRACE_TESTENVIRONMENT_H_
#define MOXTRACE_TRACE_TESTENVIRONMENT_H_

#include "platform/Environment.h"

namespace moxtrace::trace {

struct FreshState;

// Created and destroyed on one thread while no other thread calls the
// library (the library's own writer threads may run), and destroyed in the
// reverse order of creation. Its end closes every module still open in its
// table and puts the environment before it back in force.
class TestEnvironment {
 public:
  TestEnvironment();
  explicit TestEnvironment(const platform::Clock* clock);
  ~TestEnvironment();
  TestEnvironment(const TestEnvironment&) = delete;
  TestEnvironment& operator=(const TestEnvironment&) = delete;

  // Each seam may be set or cleared (nullptr) at any time; what it points to
  // must outlive its use.
  void SetClock(const platform::Clock* clock);
  void SetWriteFaults(platform::WriteFaults* faults);
  void SetMendSeam(platform::MendSeam* seam);

  // Whether an open has found its module switched on and made the log root.
  bool FirstOpenDone() const;
  // The number of files whose streams share this environment's turn.
  int FileShareCount() const;

 private:
  FreshState* fresh_;
  platform::Environment* before_;
};

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_TESTENVIRONMENT_H_
