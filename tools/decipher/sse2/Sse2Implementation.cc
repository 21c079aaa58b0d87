// The chain on SSE2: four records to a register, six registers in flight:
// the chain of a block is a long run of dependent steps, and six of them
// side by side fill the units best (measured against two, four and eight).
#define MOXLOG_TARGET sse2
#define MOXLOG_TARGET_ISA "sse2"
#define MOXLOG_TARGET_REGISTERS 6
#define MOXLOG_TARGET_FACTORY Sse2Implementation
#include "tools/decipher/TargetBegin.h"

#if MOXLOG_X86
struct Ops {
  using Native = __m128i;
  static constexpr std::size_t kWidth = 4;

  static Native Set1(uint32_t v) { return _mm_set1_epi32(static_cast<int>(v)); }
  static Native Add(Native a, Native b) { return _mm_add_epi32(a, b); }
  static Native Sub(Native a, Native b) { return _mm_sub_epi32(a, b); }
  static Native Xor(Native a, Native b) { return _mm_xor_si128(a, b); }
  static Native Xor3(Native a, Native b, Native c) { return Xor(Xor(a, b), c); }
  static Native And(Native a, Native b) { return _mm_and_si128(a, b); }
  template <int kBits>
  static Native ShiftLeft(Native a) {
    return _mm_slli_epi32(a, kBits);
  }
  template <int kBits>
  static Native ShiftRight(Native a) {
    return _mm_srli_epi32(a, kBits);
  }
  // SSE2 has no byte shuffle: swap the halves of each word, then the bytes
  // of each half.
  static Native SwapBytes(Native a) {
    a = _mm_shufflehi_epi16(_mm_shufflelo_epi16(a, 0xB1), 0xB1);
    return _mm_or_si128(_mm_slli_epi16(a, 8), _mm_srli_epi16(a, 8));
  }
  // Four blocks, words y0 z0 y1 z1 and y2 z2 y3 z3, become y0..y3, z0..z3.
  static void LoadBlocks(const uint64_t* blocks, Native* y, Native* z) {
    const __m128 a = _mm_castsi128_ps(
        SwapBytes(_mm_load_si128(reinterpret_cast<const __m128i*>(blocks))));
    const __m128 b = _mm_castsi128_ps(
        SwapBytes(_mm_load_si128(reinterpret_cast<const __m128i*>(blocks + 2))));
    *y = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    *z = _mm_castps_si128(_mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  static void StoreBlocks(Native y, Native z, uint64_t* blocks) {
    _mm_store_si128(reinterpret_cast<__m128i*>(blocks),
                    SwapBytes(_mm_unpacklo_epi32(y, z)));
    _mm_store_si128(reinterpret_cast<__m128i*>(blocks + 2),
                    SwapBytes(_mm_unpackhi_epi32(y, z)));
  }
};
#endif

#include "tools/decipher/TargetEnd.h"
