// The chain on AVX-512: sixteen records to a register, four registers in
// flight, and the three-way XOR of each half cycle in one instruction.
#define MOXLOG_TARGET avx512
#define MOXLOG_TARGET_ISA "avx512f,avx512bw"
#define MOXLOG_TARGET_REGISTERS 4
#define MOXLOG_TARGET_FACTORY Avx512Implementation
#include "tools/decipher/TargetBegin.h"

#if MOXLOG_X86
struct Ops {
  using Native = __m512i;
  static constexpr std::size_t kWidth = 16;

  static Native Set1(uint32_t v) { return _mm512_set1_epi32(static_cast<int>(v)); }
  static Native Add(Native a, Native b) { return _mm512_add_epi32(a, b); }
  static Native Sub(Native a, Native b) { return _mm512_sub_epi32(a, b); }
  static Native Xor(Native a, Native b) { return _mm512_xor_si512(a, b); }
  // 0x96: the truth table of a ^ b ^ c.
  static Native Xor3(Native a, Native b, Native c) {
    return _mm512_ternarylogic_epi32(a, b, c, 0x96);
  }
  static Native And(Native a, Native b) { return _mm512_and_si512(a, b); }
  // The zero-masking forms with every lane selected: the same instruction,
  // without the undefined source that GCC 12 takes for an uninitialised one.
  template <int kBits>
  static Native ShiftLeft(Native a) {
    return _mm512_maskz_slli_epi32(0xFFFF, a, kBits);
  }
  template <int kBits>
  static Native ShiftRight(Native a) {
    return _mm512_maskz_srli_epi32(0xFFFF, a, kBits);
  }
  static Native SwapBytes(Native a) {
    const __m512i order =
        _mm512_set4_epi32(0x0C0D0E0F, 0x08090A0B, 0x04050607, 0x00010203);
    return _mm512_shuffle_epi8(a, order);
  }
  // Sixteen blocks: the even words of both sources are the y words in
  // block order, the odd words the z words.
  static void LoadBlocks(const uint64_t* blocks, Native* y, Native* z) {
    const __m512i a = SwapBytes(_mm512_load_si512(blocks));
    const __m512i b = SwapBytes(_mm512_load_si512(blocks + 8));
    const __m512i even =
        _mm512_setr_epi32(0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    const __m512i odd =
        _mm512_setr_epi32(1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    *y = _mm512_permutex2var_epi32(a, even, b);
    *z = _mm512_permutex2var_epi32(a, odd, b);
  }
  static void StoreBlocks(Native y, Native z, uint64_t* blocks) {
    const __m512i low =
        _mm512_setr_epi32(0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const __m512i high =
        _mm512_setr_epi32(8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    _mm512_store_si512(blocks, SwapBytes(_mm512_permutex2var_epi32(y, low, z)));
    _mm512_store_si512(blocks + 8, SwapBytes(_mm512_permutex2var_epi32(y, high, z)));
  }
};
#endif

#include "tools/decipher/TargetEnd.h"
