// The one wait loop for the locks that other processes can hold (the shared
// lock of every open stream, the per-record lock, the rotation lock), so
// that each follows its file's wait rule and its call's budget
// (platform/LockWaits.h) the same way on every platform.
#ifndef MOXTRACE_PLATFORM_BOUNDEDLOCK_H_
#define MOXTRACE_PLATFORM_BOUNDEDLOCK_H_

#include <cstdint>

#include "platform/FileShare.h"
#include "platform/LockWaits.h"
#include "platform/Platform.h"

namespace moxtrace::platform {

// What an attempt at a lock found.
enum class LockAttempt {
  kGranted,
  kBusy,         // another stream or process holds a lock in the way
  kUnsupported,  // refused for good: no locks on this file system or handle
};

// Tries `attempt()` until it is granted, refused for good, or the wait that
// the lock's `rule` and the call's `budget` allow has run out; between two
// tries `pause(round, leftUs)` waits a little, at most leftUs. What it
// waited is taken from `budget`. A wait that used the rule's whole
// allowance and still found the lock held starts the rule's quiet time,
// unless `changedHands()` says that the lock went from one live holder to
// another meanwhile (the file grew: other writers' records went in), which
// is scheduling, not a holder that keeps the lock, and ends a quiet time.
template <typename Attempt, typename Pause, typename ChangedHands>
LockAttempt LockWithinRule(Attempt&& attempt, Pause&& pause, ChangedHands&& changedHands,
                           FileShare& share, LockWaits& rule, WaitBudget& budget) {
  LockAttempt result = attempt();
  if (result != LockAttempt::kBusy) {
    return result;
  }
  std::uint64_t ruleUs = 0;
  {
    const MutexLock guard(&share.waitsGuard);
    ruleUs = rule.Allowance(MonotonicMicroseconds());
  }
  const std::uint64_t allowance = budget.Limit(ruleUs);
  const std::uint64_t start = MonotonicMicroseconds();
  std::uint64_t waited = 0;
  for (int round = 0; result == LockAttempt::kBusy && waited < allowance; ++round) {
    pause(round, allowance - waited);
    result = attempt();
    waited = MonotonicMicroseconds() - start;
  }
  budget.Spend(waited);
  if (result == LockAttempt::kBusy && allowance == ruleUs) {
    const bool live = changedHands();
    const MutexLock guard(&share.waitsGuard);
    rule.RecordRunOut(live, MonotonicMicroseconds());
  }
  return result;
}

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_BOUNDEDLOCK_H_
