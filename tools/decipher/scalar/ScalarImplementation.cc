// The portable chain: plain C++ on 32-bit words, eight records in lockstep
// so that eight independent chains keep the processor's units busy.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "tools/decipher/Decipher.h"
#include "tools/decipher/Implementations.h"

namespace moxtrace::tools::decipher {
namespace scalar {
namespace {

struct Ops {
  using Native = uint32_t;
  static constexpr std::size_t kWidth = 1;

  static Native Set1(uint32_t v) { return v; }
  static Native Add(Native a, Native b) { return a + b; }
  static Native Sub(Native a, Native b) { return a - b; }
  static Native Xor(Native a, Native b) { return a ^ b; }
  static Native Xor3(Native a, Native b, Native c) { return a ^ b ^ c; }
  static Native And(Native a, Native b) { return a & b; }
  template <int kBits>
  static Native ShiftLeft(Native a) {
    return a << kBits;
  }
  template <int kBits>
  static Native ShiftRight(Native a) {
    return a >> kBits;
  }
  static void LoadBlocks(const uint64_t* blocks, Native* y, Native* z) {
    uint8_t b[8];
    std::memcpy(b, blocks, sizeof b);
    *y = static_cast<uint32_t>(b[0]) << 24 | static_cast<uint32_t>(b[1]) << 16 |
         static_cast<uint32_t>(b[2]) << 8 | static_cast<uint32_t>(b[3]);
    *z = static_cast<uint32_t>(b[4]) << 24 | static_cast<uint32_t>(b[5]) << 16 |
         static_cast<uint32_t>(b[6]) << 8 | static_cast<uint32_t>(b[7]);
  }
  static void StoreBlocks(Native y, Native z, uint64_t* blocks) {
    const uint8_t b[8] = {static_cast<uint8_t>(y >> 24), static_cast<uint8_t>(y >> 16),
                          static_cast<uint8_t>(y >> 8),  static_cast<uint8_t>(y),
                          static_cast<uint8_t>(z >> 24), static_cast<uint8_t>(z >> 16),
                          static_cast<uint8_t>(z >> 8),  static_cast<uint8_t>(z)};
    std::memcpy(blocks, b, sizeof b);
  }
};

#include "tools/decipher/generic/LaneLoop.h"

class Scalar final : public Implementation {
 public:
  std::string_view name() const override { return "scalar"; }
  std::size_t lanes() const override { return LaneLoop<8>::kLanes; }
  bool supported() const override { return true; }
  void RunChains(const ChainJob* jobs, std::size_t count,
                 const KeyWords& key) const override {
    LaneLoop<8>::Run(jobs, count, key);
  }
};

}  // namespace
}  // namespace scalar

const Implementation& ScalarImplementation() {
  static const scalar::Scalar implementation;
  return implementation;
}

}  // namespace moxtrace::tools::decipher
