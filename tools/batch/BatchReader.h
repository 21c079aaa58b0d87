// The fast path of `moxlog decode` over one stream: large reads (on the
// workers, at offsets, for a regular file), the framing walked on the
// calling thread (it is cheap), batches of records deciphered and formatted
// on the pool, and their output written in the stream's order. It takes the stream as far
// as every record frames and deciphers; at the first that does not, it stops and hands
// the rest, bytes already read included, to the serial reader, which reports the damage
// and decides how to go on. When the serial reader has found a run of another key's
// records, the batches take the walk by the framing back from it (WalkByFraming), so
// that a file under the wrong key reads as fast as one under the right key.
#ifndef MOXTRACE_TOOLS_BATCH_BATCHREADER_H_
#define MOXTRACE_TOOLS_BATCH_BATCHREADER_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/batch/RecordBatch.h"
#include "tools/frame/RecordScanner.h"
#include "tools/frame/RecordSource.h"
#include "tools/output/ByteBuffer.h"
#include "tools/parallel/WorkerPool.h"

namespace moxtrace::tools::batch {

// The pool and the batches, shared by the streams of one decode, which
// take turns: memory stays at a few batches per thread however many files
// there are and however large they grow.
class BatchPipeline {
 public:
  // About a quarter MiB of log per batch: large enough that the lock and
  // the hand-overs cost nothing, small enough for the pool to stay busy.
  static constexpr std::size_t kDefaultBatchBytes = std::size_t{256} * 1024;

  BatchPipeline(const BatchSettings& settings, unsigned threads,
                std::size_t batchBytes = kDefaultBatchBytes);

  const BatchSettings& settings() const { return settings_; }

  // Batches of their own for the files after the current one, which the
  // decode reads ahead of their turn (a small file whole, a larger one's
  // first batch), each on a worker, while the files before them are
  // written: the cores stay busy across the ends of files. Null when all
  // are taken.
  RecordBatch* TakeReadAheadBatch();
  void ReturnReadAheadBatch(RecordBatch* batch);
  parallel::WorkerPool& pool() { return pool_; }
  std::size_t slots() const { return batches_.size(); }
  RecordBatch& batch(std::size_t i) { return *batches_[i]; }
  std::size_t batchBytes() const { return batchBytes_; }

 private:
  BatchSettings settings_;
  std::size_t batchBytes_;
  parallel::WorkerPool pool_;
  std::vector<std::unique_ptr<RecordBatch>> batches_;
  std::vector<std::unique_ptr<RecordBatch>> readAheadBatches_;
  std::vector<RecordBatch*> freeReadAheadBatches_;
};

struct DrainResult {
  enum class Stop {
    kEnd,       // the stream's end, at a record boundary
    kWaiting,   // the stream ends inside a record that may still be written
    kHandOver,  // serial reading takes up at `offset`, with `pending` first
  };
  Stop stop = Stop::kEnd;
  uint64_t offset = 0;
  // kHandOver: the bytes from `offset` on that were read but not used, to be
  // read before the rest of the stream. Valid until the next Drain.
  std::string_view pending;
  // kHandOver inside a walk by the framing: the scanner goes on with it.
  std::optional<FramingWalk> framing;
};

// The batches as a record source: Read drains them, each run of records
// told as Formatted, and stops with kHandOver at the first record that the
// scanner must take.
class BatchReader final : public RecordSource {
 public:
  // `file` (read from its current position, which is stream offset 0, and
  // nothing read from it yet) and `pipeline` must outlive the reader;
  // `source` names the stream in JSON. A regular file is read at offsets,
  // by the workers, and its stream position is left alone until a hand-over
  // sets it to the hand-over's offset.
  BatchReader(std::FILE* file, const BatchSource& source, BatchPipeline& pipeline);
  // Takes up a file that a reader before could read at offsets (canReadAt())
  // at `resumeAt`, a record boundary, wherever its stream stands.
  BatchReader(std::FILE* file, const BatchSource& source, BatchPipeline& pipeline,
              uint64_t resumeAt);

  // Whether the file is read at offsets (a regular file) rather than as a
  // stream.
  bool canReadAt() const { return atOffsets_; }
  // Hand over a record cut off by the end even when the stream may grow, so
  // that the serial reader decides whether it is still being written or was
  // torn (a whole record already follows inside it).
  void HandOverCutOff(bool on) { handOverCutOff_ = on; }
  // Goes on with a walk by the framing through another key's records that
  // the scanner began (a file read at offsets only): each record is tried
  // once, on the workers, and passed over when it does not decipher; the
  // stretch is told as the scanner tells it, as damage, when a record
  // deciphers again; where the framing breaks or the file ends inside the
  // walk, the scanner takes the walk back.
  void WalkByFraming(const FramingWalk& walk) { framing_ = walk; }

  // Reads what the stream has now and writes the records through `write`, in
  // order. `final`: the stream will not grow, so a record cut off at its end
  // is handed over rather than waited for. After kHandOver the reader is
  // done with the stream.
  // `damage` is told the stretch of a walk by the framing that ends at a
  // record that deciphers, before that record's output.
  DrainResult Drain(bool final, const std::function<void(std::string_view)>& write,
                    const std::function<void(const ScanEvent&)>& damage = {});

  SourceStop Read(bool final, RecordEvents& events) override;

  uint64_t recordsRead() const override { return records_; }
  // The stream offset up to which records have been written.
  uint64_t offset() const { return done_; }
  // The errno of a failed read, 0 when none failed (the rest is handed over).
  int readError() const { return readError_; }
  // The stream offset up to which bytes have been read.
  uint64_t bytesRead() const override { return seen_; }

 private:
  DrainResult DrainStream(bool final, const std::function<void(std::string_view)>& write);
  DrainResult DrainAtOffsets(bool final,
                             const std::function<void(std::string_view)>& write,
                             const std::function<void(const ScanEvent&)>& damage);
  // A batch's turn inside a walk by the framing: false, with the offset
  // where the scanner takes up in *at, when the batch is not read through.
  bool FinishFraming(RecordBatch& batch,
                     const std::function<void(std::string_view)>& write,
                     const std::function<void(const ScanEvent&)>& damage, uint64_t* at,
                     std::optional<FramingWalk>* handedOver);
  // Fills the batch after the ones in flight; false when the stream had
  // nothing more that frames.
  bool Fill(RecordBatch& batch, bool* streamEnded);
  // Writes a batch's output and counts its records; false when it ends in
  // damage or a bad length, where serial reading must take up.
  bool Finish(RecordBatch& batch, const std::function<void(std::string_view)>& write);
  DrainResult HandOver(std::size_t first, std::size_t inFlight, uint64_t at);
  DrainResult HandOverAt(uint64_t at, std::optional<FramingWalk> framing = {});
  std::size_t ChunkSize(uint64_t left) const;

  std::FILE* file_;
  bool atOffsets_;  // read with ReadAt rather than the stream
  BatchSource source_;
  BatchPipeline& pipeline_;
  output::ByteBuffer carry_;  // read, not yet framed: a record cut by the read
  uint64_t carryOffset_ = 0;  // the stream offset of carry_: where framing goes on
  output::ByteBuffer pending_;
  bool handOverCutOff_ = false;
  std::optional<FramingWalk> framing_;
  uint64_t records_ = 0;
  uint64_t done_ = 0;
  uint64_t seen_ = 0;
  int readError_ = 0;
};

}  // namespace moxtrace::tools::batch

#endif  // MOXTRACE_TOOLS_BATCH_BATCHREADER_H_
