// The chain on AVX2: eight records to a register, six registers in flight
// (as for SSE2, the count that measured fastest).
#define MOXLOG_TARGET avx2
#define MOXLOG_TARGET_ISA "avx2"
#define MOXLOG_TARGET_REGISTERS 6
#define MOXLOG_TARGET_FACTORY Avx2Implementation
#include "tools/decipher/TargetBegin.h"

#if MOXLOG_X86
struct Ops {
  using Native = __m256i;
  static constexpr std::size_t kWidth = 8;

  static Native Set1(uint32_t v) { return _mm256_set1_epi32(static_cast<int>(v)); }
  static Native Add(Native a, Native b) { return _mm256_add_epi32(a, b); }
  static Native Sub(Native a, Native b) { return _mm256_sub_epi32(a, b); }
  static Native Xor(Native a, Native b) { return _mm256_xor_si256(a, b); }
  static Native Xor3(Native a, Native b, Native c) { return Xor(Xor(a, b), c); }
  static Native And(Native a, Native b) { return _mm256_and_si256(a, b); }
  template <int kBits>
  static Native ShiftLeft(Native a) {
    return _mm256_slli_epi32(a, kBits);
  }
  template <int kBits>
  static Native ShiftRight(Native a) {
    return _mm256_srli_epi32(a, kBits);
  }
  static Native SwapBytes(Native a) {
    const __m256i order =
        _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12, 3, 2, 1, 0,
                         7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    return _mm256_shuffle_epi8(a, order);
  }
  // Eight blocks; within each 128-bit half the shuffle takes the y words
  // (and the z words) of two blocks of each source, so the lanes come out
  // as blocks 0 1 4 5 2 3 6 7, which StoreBlocks' unpacking undoes.
  static void LoadBlocks(const uint64_t* blocks, Native* y, Native* z) {
    const __m256 a = _mm256_castsi256_ps(
        SwapBytes(_mm256_load_si256(reinterpret_cast<const __m256i*>(blocks))));
    const __m256 b = _mm256_castsi256_ps(
        SwapBytes(_mm256_load_si256(reinterpret_cast<const __m256i*>(blocks + 4))));
    *y = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0)));
    *z = _mm256_castps_si256(_mm256_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1)));
  }
  static void StoreBlocks(Native y, Native z, uint64_t* blocks) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(blocks),
                       SwapBytes(_mm256_unpacklo_epi32(y, z)));
    _mm256_store_si256(reinterpret_cast<__m256i*>(blocks + 4),
                       SwapBytes(_mm256_unpackhi_epi32(y, z)));
  }
};
#endif

#include "tools/decipher/TargetEnd.h"
