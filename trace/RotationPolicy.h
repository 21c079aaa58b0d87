// The size cap of a module's log: "tracemaxsize" (KiB; 0 or absent: never
// rotate) and "tracekeep" (rotated files kept, 1 to 9), each read from the
// module's section and else from "GLOBALINFO", the default for all modules.
// Without either key a log grows as it always has.
#ifndef MOXTRACE_TRACE_ROTATIONPOLICY_H_
#define MOXTRACE_TRACE_ROTATIONPOLICY_H_

#include <cstdint>
#include <string>

#include "platform/Platform.h"

namespace moxtrace::trace {

inline constexpr const char* kMaxSizeKey = "tracemaxsize";
inline constexpr const char* kKeepKey = "tracekeep";

// The smallest cap: a smaller one is raised to it, so that a log is never
// rotated every few records.
inline constexpr std::uint64_t kMinCapKiB = 64;
// The largest cap, 4 TiB: a larger value, however many digits it has, is
// lowered to it, so that the size arithmetic (cap plus steps, times the
// files kept, in 64 bits) never wraps.
inline constexpr std::uint64_t kMaxCapKiB = std::uint64_t{1} << 32;
inline constexpr int kDefaultKeep = 1;
inline constexpr int kMaxKeep = 9;

struct RotationPolicy {
  std::uint64_t capBytes = 0;  // 0: the log is never rotated
  int keep = kDefaultKeep;     // NAME.1 (newest) to NAME.<keep>
};

// One value as the profile gives it: its text (empty when absent) and the
// integer that the platform's profile rules read from it.
struct ProfileNumber {
  std::string text;
  int number = 0;
};

// The policy from the module's values and those of "GLOBALINFO". A value
// that is absent, negative or not a number (no digit after an optional
// sign) leaves the one below it in force: the module's falls back to
// GLOBALINFO's, GLOBALINFO's to never rotating and keeping one file. A cap
// of 1 to 63 KiB is raised to 64 KiB, one above kMaxCapKiB lowered to it;
// a kept count outside 1 to 9 is clamped. The digits are read from the
// text, so that no value wraps in the profile's integer. Pure, for the
// table of cases.
RotationPolicy ResolveRotationPolicy(const ProfileNumber& moduleCap,
                                     const ProfileNumber& moduleKeep,
                                     const ProfileNumber& globalCap,
                                     const ProfileNumber& globalKeep);

// The policy of `section` in the configuration file.
RotationPolicy ReadRotationPolicy(const platform::ProfileFile& config,
                                  const char* section);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_ROTATIONPOLICY_H_
