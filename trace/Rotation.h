// Rotation of a capped log: when the file reaches its cap, NAME becomes
// NAME.1 (NAME.1 becomes NAME.2, and so on; the oldest beyond the kept count
// is replaced, the one removal the library makes) and a new NAME begins with
// a rotation record of the library's own. The streams of this and other
// processes that share the file rotate it once: the rotation lock byte
// (platform/Platform.h) lets one stream rotate, and every stream re-checks
// its file's size and identity every kRecheckBytes it appends, every
// kRecheckMs, and before each append once it is within kRecheckBytes of the
// cap; a stream whose file was rotated away opens the path again.
//
// A file thus goes past its cap by at most what the streams sharing it
// append between two checks (one step, kRecheckBytes, each) and one record,
// and a module's disk use is at most (cap + streams x step) x (kept + 1).
#ifndef MOXTRACE_TRACE_ROTATION_H_
#define MOXTRACE_TRACE_ROTATION_H_

#include <cstddef>
#include <cstdint>
#include <string>

#include "trace/LogRecord.h"
#include "trace/RotationPolicy.h"

namespace moxtrace::trace {

struct OpenLog;

inline constexpr std::uint64_t kRecheckBytes = std::uint64_t{64} * 1024;
inline constexpr std::uint32_t kRecheckMs = 100;

// What a stream knows of its file between checks: no system call is made
// for a record unless these say the cap may be near.
struct RotationState {
  std::uint64_t knownSize = 0;      // the file's size at the last check
  std::uint64_t appendedSince = 0;  // bytes this stream appended since
  std::uint32_t checkedAt = 0;      // tick count of the last check
  bool checked = false;             // a check has been made at all
  bool stopped = false;             // rotation refused for good; said so
};

// The path of the rotated file `n` (1 to 9): "<path>.<n>".
std::string RotatedPath(const std::string& path, int n);

// Called before a record of `size` bytes is appended to a capped module:
// counts, and when a check is due looks at the file, follows a rotation
// made by another stream and rotates the file when the record would take it
// past its cap. Whatever happens, the module's stream afterwards is one the
// record can be appended to. Called from the module's one writing thread.
void BeforeAppend(OpenLog& openLog, std::size_t size);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_ROTATION_H_
