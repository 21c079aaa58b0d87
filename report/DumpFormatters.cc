// The dump's formatters, printing with bounded snprintf only.
#include "report/DumpFormatters.h"

#include <cstdio>

namespace moxtrace::report {
namespace {

// The masked bit itself, so that a set bit prints as its weight.
int Bit(uint32_t value, uint32_t mask) { return static_cast<int>(value & mask); }

// The mask follows the shift, so the result is 0 to 255 and takes at most three digits: 0x0A141E28
// with shift 16 gives 0x14, printed as 20.
int Byte(uint32_t value, int shift) { return static_cast<int>((value >> shift) & 0xFF); }

}  // namespace

char* FormatDetailBytes(uint32_t value, char* buffer) {
  if (buffer == nullptr) {
    return nullptr;
  }
  (void)std::snprintf(buffer, kDetailBytesBound, "(%d,%d,%d,%d)", Byte(value, 24),
                      Byte(value, 16), Byte(value, 8), Byte(value, 0));
  return buffer;
}

// Bits above 0x20 are left out of the list; the row's hex word still shows them. 0x21 gives
// (32,0,0,0,0,1), so the first place belongs to the first label of the row.
char* FormatAudioErrBits(uint32_t value, char* buffer) {
  if (buffer == nullptr) {
    return nullptr;
  }
  (void)std::snprintf(buffer, kErrBitsBound, "(%d,%d,%d,%d,%d,%d)", Bit(value, 0x20),
                      Bit(value, 0x10), Bit(value, 0x08), Bit(value, 0x04),
                      Bit(value, 0x02), Bit(value, 0x01));
  return buffer;
}

// 0x81 gives (128,0,0,0,0,0,0,1); bits above 0x80 show only in the hex word.
char* FormatVideoErrBits(uint32_t value, char* buffer) {
  if (buffer == nullptr) {
    return nullptr;
  }
  (void)std::snprintf(buffer, kErrBitsBound, "(%d,%d,%d,%d,%d,%d,%d,%d)",
                      Bit(value, 0x80), Bit(value, 0x40), Bit(value, 0x20),
                      Bit(value, 0x10), Bit(value, 0x08), Bit(value, 0x04),
                      Bit(value, 0x02), Bit(value, 0x01));
  return buffer;
}

}  // namespace moxtrace::report
