// The three formatters of the report dump: each turns a 32-bit word into a
// short list in parentheses. Internal to the library, not exported.
#ifndef MOXTRACE_REPORT_DUMPFORMATTERS_H_
#define MOXTRACE_REPORT_DUMPFORMATTERS_H_

#include <cstddef>
#include <cstdint>

namespace moxtrace::report {

// The most each formatter writes, terminator included; the longest text
// each can produce (17, 15 and 22 characters) fits, so nothing is ever cut.
inline constexpr std::size_t kDetailBytesBound = 19;
inline constexpr std::size_t kErrBitsBound = 29;

// Each writes into `buffer`, which holds at least its bound, and returns it;
// a null buffer is left alone and null returned.

// "(b1,b2,b3,b4)": the four bytes of `value`, most significant first.
char* FormatDetailBytes(uint32_t value, char* buffer);
// "(a,b,c,d,e,f)": bits 0x20 down to 0x01 of `value`, each printed as its
// weight when set and 0 when clear.
char* FormatAudioErrBits(uint32_t value, char* buffer);
// The same with the eight bits 0x80 down to 0x01.
char* FormatVideoErrBits(uint32_t value, char* buffer);

}  // namespace moxtrace::report

#endif  // MOXTRACE_REPORT_DUMPFORMATTERS_H_
