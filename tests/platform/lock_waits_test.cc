// The bound on lock waits, walked through sequences of attempts: the waits
// of one call never add up to more than one bound, a wait that ran out
// makes every attempt of the next 10 s a brief one, and a lock had at once
// gives the whole bound back.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/FileShare.h"
#include "platform/LockWaits.h"

namespace moxtrace::platform {
namespace {

// One attempt: at `at` µs, it waits `waited` µs and is granted or refused;
// `allowed` is what the rule must allow it.
struct Attempt {
  std::uint64_t at;
  std::uint64_t waited;
  bool granted;
  std::uint64_t allowed;
};

TEST(LockWaits, FollowsItsRuleThroughEachSequence) {
  constexpr std::uint64_t kBound = kLockWaitBoundUs;
  constexpr std::uint64_t kQuiet = kLockQuietUs;
  constexpr std::uint64_t kBrief = kLockQuietRetryUs;
  const struct {
    const char* name;
    std::vector<Attempt> attempts;
  } cases[] = {
      {"granted at once, again and again", {{0, 0, true, kBound}, {5, 0, true, kBound}}},
      {"waits of one call add up",
       {{0, 15'000, true, kBound},
        {15'001, 4'000, true, kBound - 15'000},
        {19'002, 1'000, false, kBound - 19'000}}},
      {"a grant at once gives the bound back",
       {{0, 19'000, true, kBound}, {19'001, 0, true, 1'000}, {19'002, 0, true, kBound}}},
      {"a wait that runs out: brief ones for 10 s, then the bound again",
       {{0, kBound, false, kBound},
        {kBound + 1, 0, true, kBrief},
        {kBound + 2, kBrief, false, kBrief},
        {kBound + kQuiet - 1, 0, true, kBrief},
        {kBound + kQuiet, 0, true, kBound}}},
      {"no allowance left counts as running out",
       {{0, kBound, true, kBound},
        {kBound + 1, 0, false, 0},
        {kBound + 2 + kQuiet / 2, 0, true, kBrief}}},
  };
  for (const auto& c : cases) {
    LockWaits waits;
    for (const Attempt& attempt : c.attempts) {
      EXPECT_EQ(waits.Allowance(attempt.at), attempt.allowed)
          << c.name << ", at " << attempt.at;
      waits.Record(attempt.waited, attempt.granted, attempt.at + attempt.waited);
    }
  }
}

// The shares of files are found by identity and gone with their last
// holder. (Threads that open and close modules at once are in
// shared_file_test.)
TEST(FileShare, OneSharePerFileWhileItHasHolders) {
  const int before = FileSharesForTesting();
  {
    FileShareRef a = FileShareRef::Acquire({1, 2});
    FileShareRef b = FileShareRef::Acquire({1, 2});
    FileShareRef c = FileShareRef::Acquire({1, 3});
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(&*a, &*b);
    EXPECT_NE(&*a, &*c);
    EXPECT_EQ(FileSharesForTesting(), before + 2);
    FileShareRef moved = std::move(a);
    EXPECT_EQ(&*moved, &*b);
    EXPECT_EQ(FileSharesForTesting(), before + 2);
  }
  EXPECT_EQ(FileSharesForTesting(), before);
}

}  // namespace
}  // namespace moxtrace::platform
