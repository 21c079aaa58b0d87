// The bound on lock waits, walked through sequences of attempts: the waits
// of one call never add up to more than one bound, and a wait that ran out
// makes every attempt at that lock of the next 10 s a brief one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/BoundedLock.h"
#include "platform/FileShare.h"
#include "platform/LockWaits.h"
#include "trace/TestEnvironment.h"

namespace moxtrace::platform {
namespace {

// One attempt: at `at` µs, the rule must allow it `allowed`; it then is
// granted, runs out with the lock kept by its holder, or runs out while
// the lock went from one live holder to another.
enum class Outcome { kGranted, kKept, kChangedHands };
struct Attempt {
  std::uint64_t at;
  std::uint64_t allowed;
  Outcome outcome;
};

TEST(LockWaits, FollowsItsRuleThroughEachSequence) {
  constexpr std::uint64_t kBound = kLockWaitBoundUs;
  constexpr std::uint64_t kQuiet = kLockQuietUs;
  constexpr std::uint64_t kBrief = kLockQuietRetryUs;
  const struct {
    const char* name;
    std::vector<Attempt> attempts;
  } cases[] = {
      {"the bound while no wait runs out",
       {{0, kBound, Outcome::kGranted}, {5, kBound, Outcome::kGranted}}},
      {"a wait that runs out: brief ones for 10 s, then the bound again",
       {{0, kBound, Outcome::kKept},
        {kBound + 1, kBrief, Outcome::kGranted},
        {kBound + 2, kBrief, Outcome::kKept},
        {kBound + kQuiet - 1, kBrief, Outcome::kGranted},
        {kBound + kQuiet, kBound, Outcome::kGranted},
        {kBound + kQuiet + 1, kBound, Outcome::kGranted}}},
      {"a second run-out after the quiet time starts it again",
       {{0, kBound, Outcome::kKept},
        {kBound + kQuiet, kBound, Outcome::kKept},
        {2 * kBound + kQuiet + 5, kBrief, Outcome::kGranted}}},
      {"slow live holders neither start a quiet time nor let one run",
       {{0, kBound, Outcome::kChangedHands},
        {kBound + 1, kBound, Outcome::kKept},
        {2 * kBound + 2, kBrief, Outcome::kChangedHands},
        {2 * kBound + kBrief + 3, kBound, Outcome::kGranted}}},
  };
  for (const auto& c : cases) {
    LockWaits waits;
    for (const Attempt& attempt : c.attempts) {
      EXPECT_EQ(waits.Allowance(attempt.at), attempt.allowed)
          << c.name << ", at " << attempt.at;
      if (attempt.outcome != Outcome::kGranted) {
        waits.RecordRunOut(attempt.outcome == Outcome::kChangedHands,
                           attempt.at + attempt.allowed);
      }
    }
  }
}

// The waits of one call, at whatever locks, add up to one bound.
TEST(WaitBudget, WaitsOfOneCallAddUpToOneBound) {
  WaitBudget budget;
  EXPECT_EQ(budget.Limit(kLockWaitBoundUs), kLockWaitBoundUs);
  budget.Spend(15'000);
  EXPECT_EQ(budget.Limit(kLockWaitBoundUs), kLockWaitBoundUs - 15'000);
  EXPECT_EQ(budget.Limit(kLockQuietRetryUs), kLockQuietRetryUs);
  budget.Spend(6'000);
  EXPECT_EQ(budget.LeftUs(), 0u);
  EXPECT_EQ(budget.Limit(kLockWaitBoundUs), 0u);
}

// The loop that every lock's wait goes through: it stops at a grant, at a
// refusal for good and when its allowance is spent, and only a wait that
// had its rule's whole allowance puts the rule quiet.
TEST(LockWithinRule, StopsAtItsAllowanceAndRecordsOnlyTheRulesOwnRunOut) {
  const struct {
    const char* name;
    std::uint64_t budgetSpent;  // by earlier waits of the call
    std::vector<LockAttempt> answers;
    LockAttempt result;
    int attempts;       // at most: the last answer repeats
    bool changedHands;  // the lock went to other live holders meanwhile
    bool quietAfter;    // the rule allows only brief attempts afterwards
  } cases[] = {
      {"granted at once",
       0,
       {LockAttempt::kGranted},
       LockAttempt::kGranted,
       1,
       false,
       false},
      {"granted after a few tries",
       0,
       {LockAttempt::kBusy, LockAttempt::kBusy, LockAttempt::kGranted},
       LockAttempt::kGranted,
       3,
       false,
       false},
      {"refused for good at once",
       0,
       {LockAttempt::kUnsupported},
       LockAttempt::kUnsupported,
       1,
       false,
       false},
      {"the call's budget spent: one try, and the rule untouched",
       kLockWaitBoundUs,
       {LockAttempt::kBusy},
       LockAttempt::kBusy,
       1,
       false,
       false},
      {"the rule's whole allowance: the rule goes quiet",
       0,
       {LockAttempt::kBusy},
       LockAttempt::kBusy,
       -1,
       false,
       true},
      {"the whole allowance among live holders: no quiet time",
       0,
       {LockAttempt::kBusy},
       LockAttempt::kBusy,
       -1,
       true,
       false},
  };
  for (const auto& c : cases) {
    FileShare share;
    WaitBudget budget;
    budget.Spend(c.budgetSpent);
    int made = 0;
    const LockAttempt result = LockWithinRule(
        [&] {
          const auto at = static_cast<std::size_t>(made++);
          return c.answers[std::min(at, c.answers.size() - 1)];
        },
        [](int /*round*/, std::uint64_t /*leftUs*/) {}, [&c] { return c.changedHands; },
        share, share.recordLockWaits, budget);
    EXPECT_EQ(result, c.result) << c.name;
    if (c.attempts > 0) {
      EXPECT_EQ(made, c.attempts) << c.name;
    }
    EXPECT_EQ(share.recordLockWaits.Allowance(MonotonicMicroseconds()),
              c.quietAfter ? kLockQuietRetryUs : kLockWaitBoundUs)
        << c.name;
    EXPECT_EQ(share.openLockWaits.Allowance(MonotonicMicroseconds()), kLockWaitBoundUs)
        << c.name << ": another lock's rule";
  }
}

// The shares of files are found by identity and gone with their last
// holder. (Threads that open and close modules at once are in
// shared_file_test.)
TEST(FileShare, OneSharePerFileWhileItHasHolders) {
  const trace::TestEnvironment environment;
  const int before = environment.FileShareCount();
  {
    FileShareRef a = FileShareRef::Acquire({1, 2});
    FileShareRef b = FileShareRef::Acquire({1, 2});
    FileShareRef c = FileShareRef::Acquire({1, 3});
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(&*a, &*b);
    EXPECT_NE(&*a, &*c);
    EXPECT_EQ(environment.FileShareCount(), before + 2);
    FileShareRef moved = std::move(a);
    EXPECT_EQ(&*moved, &*b);
    EXPECT_EQ(environment.FileShareCount(), before + 2);
  }
  EXPECT_EQ(environment.FileShareCount(), before);
}

// A share held past the end of its environment goes back to the registry it
// came from, not to the one in force when it is let go.
TEST(FileShare, AShareGoesBackToItsOwnEnvironment) {
  const trace::TestEnvironment outer;
  FileShareRef kept;
  {
    const trace::TestEnvironment inner;
    kept = FileShareRef::Acquire({4, 5});
    ASSERT_TRUE(kept);
    EXPECT_EQ(inner.FileShareCount(), 1);
    EXPECT_EQ(outer.FileShareCount(), 0);
  }
  FileShareRef same = FileShareRef::Acquire({4, 5});  // the outer's own
  EXPECT_NE(&*same, &*kept);
  EXPECT_EQ(outer.FileShareCount(), 1);
  kept = FileShareRef();
  EXPECT_EQ(outer.FileShareCount(), 1);
  {
    const trace::TestEnvironment again;  // the inner's registry, lent again
    EXPECT_EQ(again.FileShareCount(), 0);
    const FileShareRef fresh = FileShareRef::Acquire({4, 5});
    EXPECT_EQ(again.FileShareCount(), 1);
  }
}

}  // namespace
}  // namespace moxtrace::platform
