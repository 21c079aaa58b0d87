// What a stream of a capped log knows of its file between checks, kept in
// the module's record (trace/ModuleTable.h) and used by trace/Rotation.cc,
// with the step and the period of those checks.
#ifndef MOXTRACE_TRACE_ROTATIONSTATE_H_
#define MOXTRACE_TRACE_ROTATIONSTATE_H_

#include <cstdint>

namespace moxtrace::trace {

inline constexpr std::uint64_t kRecheckBytes = std::uint64_t{64} * 1024;
inline constexpr std::uint32_t kRecheckMs = 100;
// A put-off rotation is said at most once in this many milliseconds.
inline constexpr std::uint32_t kPutOffNoteMs = 10'000;

// What a stream knows of its file between checks: no system call is made
// for a record unless these say the cap may be near.
struct RotationState {
  std::uint64_t knownSize = 0;      // the file's size at the last check
  std::uint64_t appendedSince = 0;  // bytes this stream appended since
  std::uint32_t checkedAt = 0;      // tick count of the last check
  bool checked = false;             // a check has been made at all
  bool stopped = false;             // rotation refused for good; said so
  bool blocked = false;             // no file at the path: records refused
  bool putOffNoted = false;         // a rotation put off since the last one
  std::uint32_t putOffNotedAt = 0;  // tick count of that note
  bool putOff = false;              // due, but its lock was not had
};

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_ROTATIONSTATE_H_
