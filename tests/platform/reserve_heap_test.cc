// The reserve that stands in for an exhausted heap: blocks are aligned and
// apart, it refuses what it cannot hold, and what comes back is merged, so
// the whole reserve can be taken again after any order of release.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/ReserveHeap.h"

namespace moxtrace::platform {
namespace {

constexpr std::size_t kSize = 4096;

class ReserveHeapTest : public ::testing::Test {
 protected:
  alignas(ReserveHeap::kAlignment) unsigned char buffer_[kSize];
  ReserveHeap heap_{buffer_, kSize};
};

TEST_F(ReserveHeapTest, BlocksAreAlignedApartAndOwned) {
  std::vector<unsigned char*> blocks;
  for (std::size_t size : {0u, 1u, 15u, 16u, 17u, 100u}) {
    auto* block = static_cast<unsigned char*>(heap_.Take(size));
    ASSERT_NE(block, nullptr) << size;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % ReserveHeap::kAlignment, 0u);
    EXPECT_TRUE(heap_.Owns(block));
    std::memset(block, 0xAB, size);
    blocks.push_back(block);
  }
  // Each block ends before the next begins.
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    EXPECT_GT(blocks[i], blocks[i - 1]);
  }
  int outside = 0;
  EXPECT_FALSE(heap_.Owns(&outside));
}

TEST_F(ReserveHeapTest, RefusesWhatItCannotHold) {
  EXPECT_EQ(heap_.Take(kSize), nullptr);
  EXPECT_EQ(heap_.Take(static_cast<std::size_t>(-1)), nullptr);
  void* most = heap_.Take(kSize - 64);
  ASSERT_NE(most, nullptr);
  EXPECT_EQ(heap_.Take(64), nullptr);
  heap_.Give(most);
  EXPECT_NE(heap_.Take(kSize - 64), nullptr);
}

// Released in any order, the blocks merge back into one: the largest block
// fits again each time.
TEST_F(ReserveHeapTest, ReleasedBlocksMergeInAnyOrder) {
  const std::vector<std::vector<int>> orders = {
      {0, 1, 2, 3}, {3, 2, 1, 0}, {1, 3, 0, 2}, {2, 0, 3, 1}};
  void* whole = heap_.Take(kSize - 64);
  ASSERT_NE(whole, nullptr);
  heap_.Give(whole);
  for (const std::vector<int>& order : orders) {
    void* blocks[4];
    for (void*& block : blocks) {
      block = heap_.Take(900);
      ASSERT_NE(block, nullptr);
    }
    for (int i : order) {
      heap_.Give(blocks[i]);
    }
    whole = heap_.Take(kSize - 64);
    EXPECT_NE(whole, nullptr) << "after releasing in order " << order[0] << order[1]
                              << order[2] << order[3];
    heap_.Give(whole);
  }
}

}  // namespace
}  // namespace moxtrace::platform
