// The reader's rule for a log file: a 4-byte little-endian length N, then N
// bytes of ciphertext, deciphered with the log key, again and again to the
// end of the file. A record is handed out only when it deciphers and passes
// the zero-tail test, so nothing but genuine trace lines reaches the output.
#ifndef MOXTRACE_TOOLS_RECORDSCANNER_H_
#define MOXTRACE_TOOLS_RECORDSCANNER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "tools/ByteWindow.h"
#include "tools/LogKey.h"
#include "trace/LogRecord.h"
#include "trace/TraceLine.h"

namespace moxtrace::tools {

// The reader accepts every ciphertext length that the exported cipher can
// make for a trace line (trace::IsPlausibleCipherLength): the writer never
// goes below 32, but nothing is lost by reading shorter records.
using trace::kLengthFieldSize;
using trace::kMaxTraceLine;
inline constexpr std::size_t kMaxRecordBytes = kLengthFieldSize + trace::kMaxRecordCipher;

struct ScanEvent {
  enum class Kind {
    kRecord,     // `text` holds the trace line of the record at `offset`
    kDamaged,    // the record at `offset` has a bad length or does not decipher
    kResynced,   // after damage, a record was found at `offset`, `skipped` bytes on
    kLost,       // after damage at `offset`, no further record was found
    kTruncated,  // the stream ends inside the record at `offset`
    kWaiting,    // the record at `offset` is not complete yet (only when not final)
    kEnd,        // no more records for now, at a record boundary
    kReadError,  // reading failed at `offset`; `error` is the errno
  };
  enum class Damage { kBadLength, kDoesNotDecipher };

  Kind kind = Kind::kEnd;
  uint64_t offset = 0;
  std::string_view text;  // kRecord: valid until the next call of Next
  Damage damage = Damage::kBadLength;
  uint32_t length = 0;   // kDamaged: the record's length field
  std::size_t have = 0;  // kTruncated: the bytes that are there,
  std::size_t need = 0;  // of these many (length field or whole record)
  uint64_t skipped = 0;  // kResynced
  int error = 0;         // kReadError
};

class RecordScanner {
 public:
  // `file` must outlive the scanner. With `resync`, damage starts a search,
  // byte by byte, for the next record that deciphers; without it, reading
  // stops at the first damaged record.
  RecordScanner(std::FILE* file, const LogKey& key, bool resync);

  // The next event. `final` says the stream will not grow, so that a record
  // that is cut off is truncated rather than still being written. After
  // kTruncated, kLost, kReadError, or kDamaged without resync, only kEnd
  // follows.
  ScanEvent Next(bool final);

  uint64_t recordsRead() const { return records_; }
  // The stream offset up to which the input has been examined.
  uint64_t offset() const { return window_.offset(); }

 private:
  enum class State { kReading, kSearching, kStopped };

  ScanEvent ReadRecord(bool final);
  ScanEvent Search(bool final);
  ScanEvent Damaged(ScanEvent::Damage damage, uint32_t length);
  ScanEvent Stop(ScanEvent event);
  uint32_t PeekLength() const;
  // Deciphers the record at the current position into text_.
  bool Decipher(uint32_t length);

  ByteWindow window_;
  LogKey key_;
  bool resync_;
  State state_ = State::kReading;
  uint64_t searchStart_ = 0;
  uint64_t records_ = 0;
  char text_[kMaxTraceLine];
  std::size_t textLength_ = 0;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_RECORDSCANNER_H_
