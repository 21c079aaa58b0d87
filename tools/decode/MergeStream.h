// One file of `moxlog decode --merge` as a stream of its genuine records and
// damaged stretches, pulled one at a time by the merge: the file read in
// chunks that the pool's workers read, frame and decipher a few chunks
// ahead (a file that cannot be read at offsets, and every damaged stretch,
// by the scanner, as a plain decode does), so that the merge's thread only
// orders and writes. Memory: the file's few chunks, however large it is.
#ifndef MOXTRACE_TOOLS_DECODE_MERGESTREAM_H_
#define MOXTRACE_TOOLS_DECODE_MERGESTREAM_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/batch/RecordBatch.h"
#include "tools/frame/RecordScanner.h"
#include "tools/key/KeySource.h"
#include "tools/output/RecordFormat.h"
#include "tools/parallel/WorkerPool.h"

namespace moxtrace::tools {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
int64_t DaysFromCivil(int year, int month, int day);

// What the merge needs of a record besides its line: its time of day in
// milliseconds (-1: the line has none) and, for an open note, the day it
// names (days since 1970-01-01).
struct MergeTimes {
  int milliseconds = -1;
  std::optional<int64_t> noteDay;
};

// The merge's reading of a trace line, on whichever thread has it.
MergeTimes ReadMergeTimes(std::string_view line);

// A time of day that goes back by more than this starts the next day.
inline constexpr int kDayTurnMilliseconds = 3600 * 1000;

// What a first pass needs of a run of consecutive records: up to the first
// open note, the first and last time of day and the day turns between them,
// then that note's day. The workers sum up a chunk's records so, and the
// runs of a file sum up alike, so that dating a file touches one run per
// chunk. Fixed-width fields: the run lies at the start of a chunk's output.
struct MergeTimesRun {
  int64_t turns = 0;
  int64_t noteDay = 0;   // when `noted`
  int32_t firstMs = -1;  // -1: no record with a time before the note
  int32_t lastMs = -1;
  int32_t noted = 0;  // an open note ends the run
  int32_t unused = 0;
};
static_assert(sizeof(MergeTimesRun) == 32, "no padding between the fields");
// Adds the record after the run to it; nothing after a note.
void AddTimes(const MergeTimes& times, MergeTimesRun* run);
// Adds the run `later`, which follows `run`, to it; nothing after a note.
void AddRun(const MergeTimesRun& later, MergeTimesRun* run);

// The form in which the chunks hand their records to the merge: each
// record's offset, times and trace line, one after another, read and
// parsed on the workers.
class MergeEntryFormat final : public output::RecordFormat {
 public:
  enum class Carries {
    kTimes,       // a chunk's times summed up (one MergeTimesRun), for a pass
                  // that only dates the records
    kLines,       // and the trace line
    kNamedLines,  // and the plain merged line, "FILE: LINE" (FILE the source's
                  // file, a line feed after a line without one), with the
                  // trace line inside it
  };
  explicit MergeEntryFormat(Carries carries) : carries_(carries) {}
  bool readsParsedLine() const override { return false; }  // it reads the times itself
  bool readsSource() const override { return true; }
  void Append(const PrintedRecord& record, output::ByteBuffer* out) const override;

 private:
  Carries carries_;
};

// What the merges of one decode share: the pool, and the settings of every
// file's chunks (MergeEntryFormat, no filter: the merge filters, as every
// record dates the ones after it). Outlives the streams.
struct MergeReading {
  parallel::WorkerPool* pool = nullptr;
  batch::BatchSettings settings;
  std::size_t chunkBytes = 0;   // the bytes of one chunk
  std::size_t chunksAhead = 1;  // chunks in flight per file besides the one read
  bool summedTimes = false;     // the format carries MergeEntryFormat::Carries::kTimes
};

// Used by the merge's thread only; `file` and `reading` outlive it.
class MergeStream {
 public:
  // `name` is the source's file that the chunks' format sees.
  MergeStream(std::FILE* file, std::string_view name, const MergeReading& reading,
              const LogKey& key, bool strict);
  ~MergeStream();
  MergeStream(const MergeStream&) = delete;
  MergeStream& operator=(const MergeStream&) = delete;

  // The next event of the file: kRecord (`text`, `offset`), kDamage,
  // kReadError, or kEnd at its end. A kRecord's text is valid until the
  // next call.
  ScanEvent Next();
  // The records handed out so far.
  uint64_t recordsRead() const { return records_; }
  // The times of the record that Next gave last, and its plain merged line
  // when the chunks carry it (MergeEntryFormat::Carries::kNamedLines; empty
  // for a record from the scanner).
  const MergeTimes& times() const { return times_; }
  // With MergeReading::summedTimes, a kRecord stands for the records of a
  // whole chunk (one from the scanner), summed up here.
  const MergeTimesRun& timesRun() const { return run_; }
  std::string_view namedLine() const { return namedLine_; }

 private:
  ScanEvent NextFromChunk();
  ScanEvent NextFromScanner();
  // Starts the chunks at `at`, a record boundary.
  void ChunksFrom(uint64_t at);
  // The scanner takes up at `at`, a record boundary, after the chunks.
  void ScanFrom(uint64_t at);
  void Issue();
  void DropChunks();
  batch::RecordBatch& Slot(std::size_t j) { return *slots_[j % slots_.size()]; }

  std::FILE* file_;
  std::string_view name_;
  const MergeReading& reading_;
  LogKey key_;
  bool strict_;
  bool atOffsets_;
  std::vector<std::unique_ptr<batch::RecordBatch>> slots_;
  // The chunks: j's bytes start at base_ + j * chunkBytes.
  uint64_t base_ = 0;
  uint64_t size_ = 0;       // the file's size when the chunks began
  std::size_t issued_ = 0;  // chunks queued
  std::size_t current_ = 0;
  bool inChunk_ = false;      // chunk current_ is being handed out
  bool lastChunk_ = false;    // no chunk after current_
  uint64_t next_ = 0;         // where the record after the current chunk starts
  std::string_view entries_;  // what is left of the current chunk's records
  bool ended_ = false;        // the chunks have read the file to its end
  std::optional<RecordScanner> scanner_;
  // The chunks take up here at the next call: the scanner has given the
  // record before it, whose text must live until then.
  std::optional<uint64_t> handBackAt_;
  bool handBackOff_ = false;  // after --strict damage or a read error
  int seekError_ = 0;         // the scanner's start could not be reached
  uint64_t seekAt_ = 0;
  bool stopped_ = false;
  uint64_t records_ = 0;
  MergeTimes times_;
  MergeTimesRun run_;
  std::string_view namedLine_;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_MERGESTREAM_H_
