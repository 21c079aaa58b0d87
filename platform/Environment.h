// The library's environment: the seams through which it meets its
// surroundings (the clock, the system's answers to writes, a stop in the
// middle of a mend) and the state it keeps for the process (the shares of
// its open files, the trace log's module table). The library reaches all of
// it through one pointer, which names the process's own environment unless
// a test has installed one of its own (trace/TestEnvironment.h): a test then
// starts from nothing open and nothing set, in a process that earlier tests
// used.
#ifndef MOXTRACE_PLATFORM_ENVIRONMENT_H_
#define MOXTRACE_PLATFORM_ENVIRONMENT_H_

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/Platform.h"

namespace moxtrace {
// What the trace log keeps for the process: its module table, its first
// open and the key set by call. Defined by the trace log
// (trace/LibraryState.h); this layer only carries the pointer.
struct LibraryState;
}  // namespace moxtrace

namespace moxtrace::platform {

class FileShares;

// Stands in for the system's local time and tick counter.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() const = 0;
  virtual uint32_t Ticks() const = 0;
};

// Stands in for the operating system's answers to the writes of log files.
class WriteFaults {
 public:
  virtual ~WriteFaults() = default;
  // Called for each system write of n bytes that a log file makes, on the
  // writing thread. nullopt lets the write go to the system. Otherwise the
  // first `written` bytes (at most n) really go to the file and the write
  // then reports `error` (with kNone: a short count), as a full disk makes a
  // write do.
  virtual std::optional<WriteResult> Next(std::size_t n) = 0;
};

// Called by the trace log when a mend has checked the file and appended
// nothing yet, on the mending thread, so that a test may stall or stop it
// there.
class MendSeam {
 public:
  virtual ~MendSeam() = default;
  virtual void Checked() = 0;
};

// One environment. The seams are null in the process's own environment; a
// seam may be set or cleared at any time (each use reads it once), and what
// it points to must outlive its use. `fileShares` and `library` are null for
// the process's own.
struct Environment {
  std::atomic<const Clock*> clock{nullptr};
  std::atomic<WriteFaults*> writeFaults{nullptr};
  std::atomic<MendSeam*> mendSeam{nullptr};
  FileShares* fileShares = nullptr;
  LibraryState* library = nullptr;
};

// The environment in force: the process's own unless another is installed.
Environment& CurrentEnvironment();

// Puts `environment` (which must outlive its use; nullptr for the process's
// own) in force and returns the one that was. Only while no other thread
// uses the library: a thread in the middle of a call would mix two states.
Environment* InstallEnvironment(Environment* environment);

// For the platform implementations: what the installed write faults make of
// a system write of n bytes; nullopt when none are installed.
std::optional<WriteResult> InjectedWrite(std::size_t n);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_ENVIRONMENT_H_
