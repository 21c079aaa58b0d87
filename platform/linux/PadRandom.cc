// Per-thread padding draws on Linux: glibc's random_r, which keeps its state
// where the caller says, so no draw takes the lock that rand() takes.
#include "platform/PadRandom.h"

#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace moxtrace::platform {
namespace {

// glibc's rand() runs the additive generator of degree 31 (a state of 128
// bytes), which starts as if seeded with 1.
constexpr unsigned kUnseededSeed = 1;
constexpr std::size_t kStateSize = 128;

std::atomic<unsigned> threadsDrawn{0};

uint64_t Mix(uint64_t x) {
  // splitmix64's finaliser: nearby inputs give unrelated seeds.
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// The first thread gets the seed of an unseeded rand(); a later one a seed
// from its place in line, the process and the clock, never that one.
unsigned SeedForNextThread() {
  const unsigned place = threadsDrawn.fetch_add(1, std::memory_order_relaxed);
  if (place == 0) {
    return kUnseededSeed;
  }
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const uint64_t stir = (static_cast<uint64_t>(getpid()) << 32) ^ place ^
                        (static_cast<uint64_t>(now.tv_sec) << 20) ^
                        static_cast<uint64_t>(now.tv_nsec);
  const auto seed = static_cast<unsigned>(Mix(stir));
  return seed == kUnseededSeed ? seed + 1 : seed;
}

struct ThreadGenerator {
  random_data data{};  // must be zeroed before initstate_r
  char state[kStateSize]{};
  bool ready = false;
};

thread_local ThreadGenerator generator;

}  // namespace

int PadRandom() {
  ThreadGenerator& g = generator;
  if (!g.ready) {
    initstate_r(SeedForNextThread(), g.state, sizeof g.state, &g.data);
    g.ready = true;
  }
  int32_t value = 0;
  random_r(&g.data, &value);
  return value;
}

}  // namespace moxtrace::platform
