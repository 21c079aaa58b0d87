// The byte coding of a log file, in one place: the 32-bit little-endian
// length field in front of each record, and the 32-bit big-endian words in
// which the cipher reads its key and its blocks. The writer, the mend, the
// reader and the report's reading all code bytes through these functions;
// doc/log-format.md describes the format they make.
#ifndef MOXTRACE_TRACE_CODING_H_
#define MOXTRACE_TRACE_CODING_H_

#include <cstdint>
#include <cstring>

namespace moxtrace::trace {

// A 32-bit little-endian value: the length field of a record.
inline void EncodeFixed32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint32_t DecodeFixed32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline uint32_t DecodeFixed32(const char* p) {
  return DecodeFixed32(reinterpret_cast<const uint8_t*>(p));
}

// A 32-bit big-endian value: a word of the key or of a cipher block. One
// load or store and a byte swap, as the cipher runs this on every block.
inline uint32_t DecodeBigEndian32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
  return v;
#else
  return __builtin_bswap32(v);
#endif
}

inline void EncodeBigEndian32(uint8_t* p, uint32_t v) {
#if !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
  v = __builtin_bswap32(v);
#endif
  std::memcpy(p, &v, sizeof v);
}

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_CODING_H_
