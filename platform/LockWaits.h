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

// The longest a call (a MoxLog, or a whole open) waits on other processes,
// whatever locks it meets.
inline constexpr std::uint64_t kLockWaitBoundUs = 20'000;
// After a wait that ran out, for this long, each attempt only retries for
// kLockQuietRetryUs, without sleeping. Not none: another writer holds the
// per-record lock for the microseconds of one record, and a record whose
// lock is not had is lost.
inline constexpr std::uint64_t kLockQuietUs = 10'000'000;
inline constexpr std::uint64_t kLockQuietRetryUs = 500;

// The rule of one lock of one file in this process: the whole bound, or
// only brief attempts for kLockQuietUs after a wait for it ran out, whoever
// holds it (another stream at work, a reader's lock, a stopped process).
// Guarded by its owner (FileShare::waitsGuard).
class LockWaits {
 public:
  // How long the next wait may last, in microseconds, at `nowUs` (a
  // monotonic clock).
  std::uint64_t Allowance(std::uint64_t nowUs);

  // What an attempt that was let wait its whole Allowance() and still found
  // the lock held saw: a holder that kept it starts the quiet time at
  // `nowUs` (unless it runs already); a lock that went from one live holder
  // to another meanwhile (`changedHands`: the writers of the file are
  // merely slow, as on a loaded machine) ends it, so that their records are
  // waited for again. An attempt cut short by its call's WaitBudget is not
  // recorded: the lock did not make it wait its allowance.
  void RecordRunOut(bool changedHands, std::uint64_t nowUs);

 private:
  bool quiet_ = false;
  std::uint64_t quietSinceUs_ = 0;
};

// What one call may still wait, in all, for the locks of other processes:
// each of its waits takes from it, so that an open or a MoxLog that meets
// several held locks (the rotation lock, then the record lock, then the
// shared lock of a new file) still waits one bound at most. Lives on the
// calling thread's stack for the length of the call.
class WaitBudget {
 public:
  // What an attempt whose rule allows `ruleUs` may wait now.
  std::uint64_t Limit(std::uint64_t ruleUs) const {
    return ruleUs < leftUs_ ? ruleUs : leftUs_;
  }
  void Spend(std::uint64_t waitedUs) {
    leftUs_ = waitedUs < leftUs_ ? leftUs_ - waitedUs : 0;
  }
  std::uint64_t LeftUs() const { return leftUs_; }

 private:
  std::uint64_t leftUs_ = kLockWaitBoundUs;
};

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_LOCKWAITS_H_
