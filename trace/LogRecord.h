// The framing of a log file: a headerless sequence of log records, each a
// 4-byte little-endian length N followed by N bytes of ciphertext (the
// enciphered trace line). Shared by the writer, the readers and the fuzzers.
#ifndef MOXTRACE_TRACE_LOGRECORD_H_
#define MOXTRACE_TRACE_LOGRECORD_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "trace/Cipher.h"
#include "trace/LogKey.h"
#include "trace/TraceLine.h"

namespace moxtrace::trace {

inline constexpr std::size_t kLengthFieldSize = 4;
// The shortest ciphertext the cipher makes, and the longest a trace line of
// kMaxTraceLine characters gives.
inline constexpr std::size_t kMinRecordCipher = 2 * kBlockSize;
inline constexpr std::size_t kMaxRecordCipher = CipherLength(kMaxTraceLine);
static_assert(kMaxRecordCipher == 1040);
static_assert(CipherLength(kTraceLinePrefixLength + 1) == 32,
              "the shortest trace line, an empty message's, gives 32 bytes");
// Room for the longest record, length field included: the writer builds each
// record in one buffer of this size and writes it in one piece.
inline constexpr std::size_t kMaxRecordSize =
    kLengthFieldSize + kMaxTraceLine + kMaxOverhead;

// Enciphers the `length` bytes of `line` (at most kMaxTraceLine) under `key`
// and lays out the whole record, length field first, in `record`. Returns the
// record's size, 4 + N.
std::size_t EncodeRecord(const char* line, std::size_t length, const LogKey& key,
                         uint8_t (&record)[kMaxRecordSize]);

// The smallest whole record, length field included.
inline constexpr std::size_t kSmallestRecord = kLengthFieldSize + kMinRecordCipher;

// A length field whose ciphertext this library could have written: a
// multiple of 8 from kMinRecordCipher to kMaxRecordCipher. Inline, as every
// framing walk (the reader's batches above all) runs it on every record.
inline constexpr bool IsPlausibleCipherLength(uint32_t n) {
  return n % kBlockSize == 0 && n >= kMinRecordCipher && n <= kMaxRecordCipher;
}

enum class RecordStatus {
  kOk,
  kEnd,             // no byte left at the offset
  kTruncated,       // the length field or the ciphertext runs past the end
  kBadLength,       // the length field is not a plausible N
  kUndecipherable,  // the ciphertext fails the reader's rule under the key
};

// Reads the record at `offset` of the log file's bytes. On kOk, `line` holds
// the trace line and `*next` the offset after the record; on any other
// result both are left alone. Nothing is allocated beyond `line`.
RecordStatus ReadRecord(std::string_view log, std::size_t offset, const LogKey& key,
                        std::string* line, std::size_t* next);

// The forward search after damage: the first offset in [from, to) of
// `bytes` where a whole record starts that deciphers under `key`, in `*at`.
// Almost every offset that is no record fails the cheap length test first.
// The mend looks for one inside a torn record this way, and the reader for
// one inside a record it waits on.
bool FindRecord(std::string_view bytes, std::size_t from, std::size_t to,
                const LogKey& key, std::size_t* at);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_LOGRECORD_H_
