// The chain over many records in lockstep, written once for every
// instruction set. Each implementation file includes this inside its own
// namespace, after the headers it needs and inside its target region, with
// an `Ops` type in scope:
//
//   using Native = ...;                      one register of words
//   static constexpr std::size_t kWidth;     words in a Native
//   Native Set1(uint32_t), Add, Sub, Xor, Xor3, And, ShiftLeft<4>,
//          ShiftRight<5>
//   void LoadBlocks(const uint64_t* blocks, Native* y, Native* z)
//       kWidth blocks as they lie in memory into their big-endian words,
//       lanes in any order that StoreBlocks undoes
//   void StoreBlocks(Native y, Native z, uint64_t* blocks)
//
// Every lane holds one record. A lane that reaches the end of its record
// takes the next one of the batch, so that records of any mix of lengths
// keep the lanes busy; the previous-block values of a lane are masked to
// zero at the first block of each record. There is deliberately no include
// guard.

template <std::size_t kRegisters>
class LaneLoop {
 public:
  using Native = typename Ops::Native;
  static constexpr std::size_t kLanes = Ops::kWidth * kRegisters;

  static void Run(const ChainJob* jobs, std::size_t count, const KeyWords& key) {
    LaneLoop loop(jobs, count, key);
    loop.RunAll();
  }

 private:
  static constexpr uint32_t kDelta = trace::kTeaDelta;
  static constexpr int kCycles = trace::kTeaCycles;

  LaneLoop(const ChainJob* jobs, std::size_t count, const KeyWords& key)
      : jobs_(jobs), count_(count) {
    for (std::size_t i = 0; i < 4; ++i) {
      key_[i] = Ops::Set1(key.k[i]);
    }
  }

  // Gives `lane` the next record with blocks, or leaves it idle.
  bool Assign(std::size_t lane) {
    while (next_ < count_ && jobs_[next_].blocks == 0) {
      ++next_;
    }
    if (next_ == count_) {
      source_[lane] = kIdleBlock;  // read, deciphered, thrown away
      target_[lane] = nullptr;
      left_[lane] = 0;
      return false;
    }
    const ChainJob& job = jobs_[next_++];
    source_[lane] = job.cipher;
    target_[lane] = job.plain;
    left_[lane] = job.blocks;
    keep_[lane] = 0;  // a record's first block chains on nothing
    return true;
  }

  // Decipher of one block per lane: y and z hold C(i) XOR B(i-1) on entry
  // and B(i) on return.
  void Decrypt(Native* y, Native* z) const {
    const Native k0 = key_[0], k1 = key_[1], k2 = key_[2], k3 = key_[3];
    // Unrolled, so that every sum is a constant and the chains stay in
    // registers.
#if defined(__clang__)
#pragma unroll
#elif defined(__GNUC__)
#pragma GCC unroll 16
#endif
    for (int cycle = 0; cycle < kCycles; ++cycle) {
      const Native s = Ops::Set1(kDelta * static_cast<uint32_t>(kCycles - cycle));
      for (std::size_t r = 0; r < kRegisters; ++r) {
        z[r] = Ops::Sub(z[r], Ops::Xor3(Ops::Add(Ops::template ShiftLeft<4>(y[r]), k2),
                                        Ops::Add(y[r], s),
                                        Ops::Add(Ops::template ShiftRight<5>(y[r]), k3)));
      }
      for (std::size_t r = 0; r < kRegisters; ++r) {
        y[r] = Ops::Sub(y[r], Ops::Xor3(Ops::Add(Ops::template ShiftLeft<4>(z[r]), k0),
                                        Ops::Add(z[r], s),
                                        Ops::Add(Ops::template ShiftRight<5>(z[r]), k1)));
      }
    }
  }

  void RunAll() {
    std::size_t active = 0;
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      active += Assign(lane) ? 1u : 0u;
    }
    Native inputY[kRegisters], inputZ[kRegisters];    // B(i-1) per lane
    Native cipherY[kRegisters], cipherZ[kRegisters];  // C(i-1) per lane
    for (std::size_t r = 0; r < kRegisters; ++r) {
      inputY[r] = inputZ[r] = cipherY[r] = cipherZ[r] = Ops::Set1(0);
    }
    while (active > 0) {
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        std::memcpy(&blocks_[lane], source_[lane], sizeof blocks_[lane]);
      }
      Native y[kRegisters], z[kRegisters], currentY[kRegisters], currentZ[kRegisters];
      Native keep[kRegisters];
      for (std::size_t r = 0; r < kRegisters; ++r) {
        Native unused;
        Ops::LoadBlocks(blocks_ + r * Ops::kWidth, &currentY[r], &currentZ[r]);
        Ops::LoadBlocks(keep_ + r * Ops::kWidth, &keep[r], &unused);
        y[r] = Ops::Xor(currentY[r], Ops::And(inputY[r], keep[r]));
        z[r] = Ops::Xor(currentZ[r], Ops::And(inputZ[r], keep[r]));
      }
      Decrypt(y, z);
      for (std::size_t r = 0; r < kRegisters; ++r) {
        inputY[r] = y[r];
        inputZ[r] = z[r];
        const Native plainY = Ops::Xor(y[r], Ops::And(cipherY[r], keep[r]));
        const Native plainZ = Ops::Xor(z[r], Ops::And(cipherZ[r], keep[r]));
        cipherY[r] = currentY[r];
        cipherZ[r] = currentZ[r];
        Ops::StoreBlocks(plainY, plainZ, blocks_ + r * Ops::kWidth);
      }
      for (std::size_t lane = 0; lane < kLanes; ++lane) {
        if (left_[lane] == 0) {
          continue;
        }
        std::memcpy(target_[lane], &blocks_[lane], sizeof blocks_[lane]);
        source_[lane] += sizeof blocks_[lane];
        target_[lane] += sizeof blocks_[lane];
        keep_[lane] = ~uint64_t{0};
        if (--left_[lane] == 0 && !Assign(lane)) {
          --active;
        }
      }
    }
  }

  static constexpr uint8_t kIdleBlock[8] = {};

  // The wide members first, so that their alignment costs no padding.
  Native key_[4];
  alignas(64) uint64_t blocks_[kLanes] = {};
  alignas(64) uint64_t keep_[kLanes] = {};
  const uint8_t* source_[kLanes] = {};
  uint8_t* target_[kLanes] = {};
  uint32_t left_[kLanes] = {};  // blocks still to go; 0 for an idle lane
  const ChainJob* jobs_;
  std::size_t count_;
  std::size_t next_ = 0;
};
