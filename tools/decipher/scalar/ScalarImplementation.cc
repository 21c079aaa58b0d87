// The portable chain: plain C++ on 32-bit words, eight records in lockstep
// so that eight independent chains keep the processor's units busy.
#include <cstddef>
#include <cstdint>

#include "tools/decipher/Decipher.h"
#include "tools/decipher/Implementations.h"
#include "trace/Coding.h"

namespace moxtrace::tools::decipher {
namespace scalar {
namespace {

// LaneLoop steps through its blocks and masks by kWidth, so each register here carries one record.
struct Ops {
  using Native = uint32_t;
  static constexpr std::size_t kWidth = 1;

  static Native Set1(uint32_t v) { return v; }
  static Native Add(Native a, Native b) { return a + b; }
  // Unsigned arithmetic wraps modulo 2^32, which the rounds in Decrypt rely on: 0 - 1 gives
  // 0xFFFFFFFF.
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
  // Bytes 00 01 02 03 04 05 06 07 give y = 0x00010203 and z = 0x04050607 on any host. LaneLoop
  // loads its keep masks this way too; being all zeros or all ones, they survive any byte order.
  static void LoadBlocks(const uint64_t* blocks, Native* y, Native* z) {
    const auto* b = reinterpret_cast<const uint8_t*>(blocks);
    *y = trace::DecodeBigEndian32(b);
    *z = trace::DecodeBigEndian32(b + 4);
  }
  static void StoreBlocks(Native y, Native z, uint64_t* blocks) {
    auto* b = reinterpret_cast<uint8_t*>(blocks);
    trace::EncodeBigEndian32(b, y);
    trace::EncodeBigEndian32(b + 4, z);
  }
};

#include "tools/decipher/generic/LaneLoop.h"

class Scalar final : public Implementation {
 public:
  std::string_view name() const override { return "scalar"; }
  // Eight registers of one word make 8 lanes; keep the template argument equal to the one in
  // RunChains.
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
  // Built once, on the first call, even if threads race; the reference stays valid until program
  // exit.
  static const scalar::Scalar implementation;
  return implementation;
}

}  // namespace moxtrace::tools::decipher
