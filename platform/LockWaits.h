// How long the streams of a log file wait for a lock that another process
// holds. A log is written from media threads, which must not stall: every
// wait is bounded, the waits of one call add up to one bound at most, and a
// lock that has once made a stream wait the whole bound is then only tried
// for a moment for a while afterwards. The rule is pure (the caller passes
// the time in), so that tests can walk it through any sequence.
#ifndef MOXTRACE_PLATFORM_LOCKWAITS_H_
#define MOXTRACE_PLATFORM_LOCKWAITS_H_

#include <cstdint>

namespace moxtrace::platform {

// The longest a call (an append, or a whole open) waits on other processes.
inline constexpr std::uint64_t kLockWaitBoundUs = 20'000;
// After a wait that ran out, for this long, each attempt only retries for
// kLockQuietRetryUs, without sleeping. Not none: another writer holds the
// per-record lock for the microseconds of one record, and a record written
// without the lock beside one being written could overlap it (Wine).
inline constexpr std::uint64_t kLockQuietUs = 10'000'000;
inline constexpr std::uint64_t kLockQuietRetryUs = 500;

class LockWaits {
 public:
  // How long the next wait may last, in microseconds, at `nowUs` (a
  // monotonic clock): 0 means one attempt without waiting.
  std::uint64_t Allowance(std::uint64_t nowUs);

  // What the attempt that Allowance() let wait did: granted at the first
  // try (waitedUs 0), granted after waiting `waitedUs`, or refused when its
  // allowance ran out (a refusal with no allowance left counts the same). Waits add up
  // until an attempt is granted at once, so the waits of one call (whose attempts follow
  // each other without a grant at once in between) never exceed one bound together; a
  // refusal starts the quiet time.
  void Record(std::uint64_t waitedUs, bool granted, std::uint64_t nowUs);

 private:
  std::uint64_t spentUs_ = 0;
  bool quiet_ = false;
  std::uint64_t quietSinceUs_ = 0;
};

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_LOCKWAITS_H_
