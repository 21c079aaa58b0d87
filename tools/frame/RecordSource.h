// One record source: what reads a stream of records and tells its reader,
// through RecordEvents, what it finds (records, formatted in a run by the
// batches or one at a time by the scanner, and damaged stretches), and
// where it stops: at the end of the data for now, inside a record still
// being written, or at an offset where the other reader takes up. The
// batches (batch/BatchReader), the scanner (ScannedRecords, below) and
// the two joined with the hand-over between them (decode/FileRecords) are
// record sources; the decoder only turns their events into output and
// messages.
#ifndef MOXTRACE_TOOLS_FRAME_RECORDSOURCE_H_
#define MOXTRACE_TOOLS_FRAME_RECORDSOURCE_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>

#include "tools/frame/RecordScanner.h"
#include "tools/key/KeySource.h"

namespace moxtrace::tools {

// What a source finds, told as it finds it, on the reading thread.
class RecordEvents {
 public:
  virtual ~RecordEvents() = default;
  // The output of a run of records that the batches formatted (and
  // filtered), in order; the records before `end` (a stream offset) are done.
  virtual void Formatted(std::string_view output, uint64_t end) = 0;
  // One record (kRecord), a damaged stretch (kDamage) or a failed read
  // (kReadError) that the scanner found.
  virtual void Scanned(const ScanEvent& event) = 0;
  // The stream could not be set to `offset` for the scanner; `error` is
  // the errno. Nothing more is read.
  virtual void SeekFailed(uint64_t offset, int error) = 0;
};

struct SourceStop {
  enum class Kind {
    kEnd,       // the end of the data for now, at a record boundary
    kWaiting,   // the data ends inside a record that may still be written
    kHandOver,  // the other reader takes up at `offset`, with `pending` first
  };
  Kind kind = Kind::kEnd;
  uint64_t offset = 0;
  // kHandOver from the batches: the bytes from `offset` on that were read
  // but not used. Valid until the source is read again.
  std::string_view pending;
  bool progressed = false;  // anything was read
  // kHandOver from the scanner at the end of the data rather than after a
  // record: the batches take up there when there is more.
  bool atEnd = false;
  // kHandOver in the middle of a walk by the framing through another key's
  // records: the other reader goes on with the walk from `offset`.
  std::optional<FramingWalk> framing;
};

class RecordSource {
 public:
  virtual ~RecordSource() = default;
  // Reads what the stream has now, telling `events`. `final`: the stream
  // will not grow, so that a record cut off at its end is damage rather
  // than still being written.
  virtual SourceStop Read(bool final, RecordEvents& events) = 0;
  // The records read, and the stream offset up to which bytes were taken.
  virtual uint64_t recordsRead() const = 0;
  virtual uint64_t bytesRead() const = 0;
};

// The scanner as a record source. With `handBack`, it stops after each
// genuine record out of damage, after it has said a run of another key's
// records (the batches walk on by the framing, much faster), and at the
// end, with kHandOver at its offset: a regular file, which batches read at offsets
// whatever the scanner has buffered, goes back to batches there. After strict damage or
// a read error it goes on alone (and reads nothing more).
class ScannedRecords final : public RecordSource {
 public:
  ScannedRecords(std::FILE* file, const LogKey& key, bool strict, uint64_t startOffset,
                 std::string_view pending, bool handBack)
      : scanner_(file, key, strict, startOffset, pending),
        strict_(strict),
        handBack_(handBack) {}

  SourceStop Read(bool final, RecordEvents& events) override;
  uint64_t recordsRead() const override { return scanner_.recordsRead(); }
  uint64_t bytesRead() const override { return scanner_.bytesRead(); }

  // Closes a damaged stretch still open, the stream taken to end here.
  void EndDamage(RecordEvents& events);
  bool inDamage() const { return scanner_.inDamage(); }
  void ContinueFraming(const FramingWalk& walk) { scanner_.ContinueFraming(walk); }
  uint64_t offset() const { return scanner_.offset(); }

 private:
  SourceStop HandBack(bool progressed);

  RecordScanner scanner_;
  bool strict_;
  bool handBack_;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_FRAME_RECORDSOURCE_H_
