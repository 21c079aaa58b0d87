// The padding's draws on Linux: the first thread reproduces an unseeded
// rand(), so a single-threaded host's records stay byte for byte as they
// were; other threads draw sequences of their own. ctest runs each case in a
// process of its own, and the first case must be the process's first draw.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "MoxTrace.h"
#include "platform/PadRandom.h"
#include "trace/Cipher.h"

namespace moxtrace::platform {
namespace {

constexpr int kDraws = 256;

int HostRand(void* /*context*/) { return std::rand(); }

TEST(PadRandom, FirstThreadRecordsMatchAnUnseededRand) {
  // Records enciphered by the library, and the same records padded by the
  // host's own rand(): the bytes agree, as when the library drew from rand(),
  // and the library's draws leave the host's rand() where it started.
  const uint8_t key[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const std::string lines[] = {"12:00:00.000 a line of trace", "12:00:00.001 x",
                               std::string(1000, 'q')};
  for (const std::string& line : lines) {
    const auto* data = reinterpret_cast<const uint8_t*>(line.data());
    std::vector<uint8_t> library(line.size() + trace::kMaxOverhead);
    int length = 0;
    EncryptLogRecord(data, static_cast<int>(line.size()), key, library.data(), &length);
    library.resize(static_cast<std::size_t>(length));

    std::vector<uint8_t> host(line.size() + trace::kMaxOverhead);
    host.resize(
        trace::EncryptRecord(data, line.size(), key, host.data(), HostRand, nullptr));
    EXPECT_EQ(library, host) << line.size() << " bytes";
  }
}

TEST(PadRandom, ThreadsDrawSequencesOfTheirOwn) {
  // The sequence an unseeded rand() gives, from glibc's generator seeded 1.
  random_data reference{};
  char state[128] = {};
  initstate_r(1, state, sizeof state, &reference);
  std::vector<int32_t> unseeded(kDraws);
  for (int32_t& v : unseeded) {
    random_r(&reference, &v);
  }

  std::vector<int> first(kDraws);
  for (int& v : first) {
    v = PadRandom();
  }
  EXPECT_TRUE(std::equal(first.begin(), first.end(), unseeded.begin()));

  constexpr int kThreads = 8;
  std::vector<std::vector<int>> drawn(kThreads, std::vector<int>(kDraws));
  std::vector<std::thread> threads;
  for (auto& sequence : drawn) {
    threads.emplace_back([&sequence] {
      for (int& v : sequence) {
        v = PadRandom();
      }
    });
  }
  for (auto& t : threads) {
    t.join();
  }
  std::set<std::vector<int>> distinct(drawn.begin(), drawn.end());
  distinct.insert(first);
  EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads) + 1);
  for (const auto& sequence : drawn) {
    for (int v : sequence) {
      ASSERT_GE(v, 0);
      ASSERT_LE(v, RAND_MAX);
    }
  }
}

}  // namespace
}  // namespace moxtrace::platform
