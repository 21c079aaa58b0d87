// The framing walk over a log stream: it splits the bytes into records and
// damaged stretches, and knows nothing of what is done with either.
//
// The reader's rule: a 4-byte little-endian length N, then N bytes of
// ciphertext, again and again to the end. A record is genuine when it
// deciphers under the log key and passes the zero-tail test; nothing else
// is ever handed out as a record.
//
// Contract, for whoever drives the scanner or replaces what sits behind it:
// - Events come in stream order and cover the stream without gaps or
//   overlaps: each kRecord and kDamage starts where the one before ended,
//   the first at offset 0. A consumer that prints kRecord texts and reports
//   kDamage stretches has accounted for every byte read.
// - One kDamage per damaged stretch, given when the stretch ends: at the
//   next genuine record (which the following call hands out) or at the end
//   of a final stream. Its `problem` says what was wrong where it starts.
// - After damage, the search tries every offset after the stretch's start,
//   so a whole record inside the bytes that a torn record claims is never
//   stepped over. When only one record is damaged and the framing still
//   holds, the first hit is the next record by the framing.
// - On a stream that may still grow, a record cut off at the end is waited
//   for, unless a whole record already starts inside it: then it was torn,
//   and the records after it are not held back.
// - A damaged record that starts a run of kWrongKeyRun records whose length
//   fields chain and none of which deciphers is another key's: the run is
//   said at once (kWrongKey, kFraming), then the walk goes on by the
//   framing, one try per record, to the next record that deciphers (a key
//   changed part-way); the records passed so are one stretch (kWrongKey),
//   or, when the framing breaks, the start of an ordinary one that the
//   search ends. So a file under the wrong key costs one decipher a record.
// - With `strict`, the first damage ends the walk: kDamage with kStopped
//   (or kEndOfStream for a record cut off by the end), then only kEnd.
// - kRecord's `text` points into the scanner and is valid until the next
//   call of Next. The scanner deciphers one record at a time; a batched
//   decipherer can take its place behind this contract as long as it
//   yields the same events.
// - Memory is bounded by one record (ByteWindow), whatever the stream.
#ifndef MOXTRACE_TOOLS_FRAME_RECORDSCANNER_H_
#define MOXTRACE_TOOLS_FRAME_RECORDSCANNER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string_view>

#include "tools/input/ByteWindow.h"
#include "tools/key/KeySource.h"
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
    kDamage,     // the stretch of `size` bytes at `offset` holds no record
    kWaiting,    // (not final) the stream ends inside a record or a stretch
    kEnd,        // no more for now, at a record boundary
    kReadError,  // reading failed at `offset`; `error` is the errno
  };
  // What was found at the start of a damaged stretch.
  enum class Problem {
    kBadLength,        // `length` is not a length the cipher makes
    kDoesNotDecipher,  // a whole record of `length` bytes that does not decipher
    kCutShort,         // only `size` of the record's `need` bytes are there: the
                       // stream ends, or the next record starts, inside it
    kWrongKey,         // `records` whole records whose length fields chain and
                       // none of which deciphers: another key than this one
  };
  // How a damaged stretch ends.
  enum class Resume {
    kNextRecord,   // a record starts right after it
    kEndOfStream,  // it runs to the end of the stream
    kStopped,      // strict reading stopped at it; `size` is 0
    kFraming,      // (kWrongKey) said as soon as the run is seen: the walk goes
                   // on by the framing, one try per record, and the next
                   // event starts where this one ends
  };

  Kind kind = Kind::kEnd;
  uint64_t offset = 0;
  uint64_t size = 0;      // kRecord: 4 + length; kDamage: the stretch's bytes
  std::string_view text;  // kRecord: valid until the next call of Next
  uint32_t length = 0;    // kRecord, and kDamage unless the length field is cut
  Problem problem = Problem::kBadLength;
  Resume resume = Resume::kNextRecord;
  std::size_t need = 0;  // kCutShort: 4 when the length field is cut, else 4 + length
  int error = 0;         // kReadError
  uint64_t records = 0;  // kWrongKey: the records of the stretch; else those
                         // framed before the stretch's damage (0: none)
};

// How many whole records in a row, length fields chained and none
// deciphering, show another key: a damaged record or a torn one almost
// never starts such a run (ciphertext read as a length field is plausible
// about once in thirty million).
inline constexpr int kWrongKeyRun = 4;

// Where a walk by the framing through another key's records stands: the
// stretch it reports starts at `start` and has passed `framed` records. The
// batch reader takes such a walk over from the scanner, and hands it back
// where the framing breaks or the stream ends.
struct FramingWalk {
  uint64_t start = 0;
  uint64_t framed = 0;
};

class RecordScanner {
 public:
  // `file` must outlive the scanner; it is read from its current position,
  // which counts as offset `startOffset`, after the bytes of `pending`
  // (read from it already, by the batch reader). With `strict`, the first
  // damage ends the walk.
  RecordScanner(std::FILE* file, const LogKey& key, bool strict, uint64_t startOffset = 0,
                std::string_view pending = {});

  // The next event. `final` says the stream will not grow, so that a record
  // that is cut off is damage rather than still being written. A scanner
  // that gave kWaiting may be called with final set, to close what is open.
  ScanEvent Next(bool final);

  // Goes on with a walk by the framing that another reader began; the
  // scanner stands at a record boundary at or after walk.start, and gives
  // the events the walk would have given from there.
  void ContinueFraming(const FramingWalk& walk) {
    state_ = State::kFraming;
    stretch_ = Stretch{walk.start, true, 0, walk.framed};
  }

  uint64_t recordsRead() const { return records_; }
  // The stream offset up to which the input has been examined.
  uint64_t offset() const { return window_.offset(); }
  // The bytes taken from the stream so far, examined or not.
  uint64_t bytesRead() const { return window_.offset() + window_.available(); }
  // Inside a damaged stretch that has not ended yet.
  bool inDamage() const { return state_ == State::kSearching; }

 private:
  enum class State { kReading, kSearching, kFraming, kStopped };

  // Where the current damaged stretch starts and what was found there.
  struct Stretch {
    uint64_t start = 0;
    bool lengthKnown = false;
    uint32_t length = 0;
    uint64_t framed = 0;  // records walked by the framing (kFraming)
  };

  ScanEvent ReadRecord(bool final);
  ScanEvent BeginDamage(bool final, bool lengthKnown, uint32_t length);
  ScanEvent Search(bool final);
  // Whether the window starts a run of kWrongKeyRun whole records that
  // chain and do not decipher; their bytes in *size.
  bool StartsWrongKeyRun(std::size_t* size);
  ScanEvent Frame(bool final);
  ScanEvent EndDamage(uint64_t end, ScanEvent::Resume resume);
  ScanEvent ReadError(std::size_t have);
  ScanEvent Stop(ScanEvent event);
  // The length field `at` bytes after the current position.
  uint32_t PeekLength(std::size_t at = 0) const;
  // Deciphers the record `at` bytes after the current position into text_.
  bool Decipher(uint32_t length, std::size_t at = 0);
  // Whether a whole record that deciphers starts inside the first `have`
  // bytes of the window, after the current position.
  bool HoldsWholeRecord(std::size_t have);

  ByteWindow window_;
  LogKey key_;
  bool strict_;
  State state_ = State::kReading;
  Stretch stretch_;
  uint64_t records_ = 0;
  char text_[kMaxTraceLine];
  std::size_t textLength_ = 0;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_FRAME_RECORDSCANNER_H_
