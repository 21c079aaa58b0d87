// One batch of a log: a stretch of the file's bytes, the records framed in
// it, and, once it has run on a worker, their output. A batch is filled on
// the reading thread, run on any thread, and read back on the reading
// thread; its buffers are kept for the next stretch, so that a batch costs
// no allocation once the buffers have grown to their working size.
#ifndef MOXTRACE_TOOLS_BATCH_RECORDBATCH_H_
#define MOXTRACE_TOOLS_BATCH_RECORDBATCH_H_

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string_view>

#include "tools/decipher/Decipher.h"
#include "tools/output/ByteBuffer.h"
#include "tools/output/RecordFormat.h"
#include "tools/parallel/WorkerPool.h"
#include "tools/record/RecordFilter.h"

namespace moxtrace::tools::batch {

// What every batch of a decode shares; it outlives them.
struct BatchSettings {
  const decipher::Implementation* implementation = nullptr;
  decipher::KeyWords key{};
  const output::RecordFormat* format = nullptr;  // the output form, never null
  const RecordFilter* filter = nullptr;          // null: every record is printed
  std::size_t capacity = 0;                      // the room for a trace line
};

// The file the records come from, for the output forms that show it.
struct BatchSource {
  std::string_view file;
  std::optional<std::string_view> module;
};

class RecordBatch final : public parallel::Task {
 public:
  // `inputBytes` is the most that one batch holds.
  RecordBatch(const BatchSettings& settings, std::size_t inputBytes);

  // Filling, on the reading thread: room for the batch's bytes, which start
  // at stream offset `offset`.
  uint8_t* StartFill(uint64_t offset, const BatchSource& source);
  std::size_t inputCapacity() const { return capacity_; }
  // Or a chunk of a file that can be read at an offset: the next Run reads
  // up to `length` bytes at `offset`, frames the records that start before
  // `limit` (all of them when fewer than `length` bytes come: the file ends
  // there for now) and deciphers them, all on one worker. The first record starts
  // at `knownBegin` when that is known (the file's start, a resumption);
  // otherwise the worker finds it (FindFirstRecord), and the reading thread
  // compares it with where the framing of the chunk before ended.
  void StartChunk(std::FILE* file, uint64_t offset, std::size_t length, std::size_t limit,
                  std::optional<std::size_t> knownBegin, const BatchSource& source);
  // After a chunk's Run: the bytes read, or -1 with the errno in readError().
  long long readSize() const { return readSize_; }
  std::size_t readLength() const { return readLength_; }
  int readError() const { return readError_; }
  // At the chunk's turn, on the reading thread: true when the Run framed
  // and deciphered it from `begin`, where the framing of the chunk before
  // ended. If not, frames it from there (the records that start before
  // `limit`, or every record when the read came short) and returns false:
  // the next Run deciphers.
  bool FramedFrom(std::size_t begin, std::size_t limit);

  // Frames the records that start from `begin` up to before `limit` of the
  // first `size` bytes of the batch, as far as they are whole, stopping at a
  // length field that no record can have. Returns where the framing ended;
  // the rest belongs to the next batch. The next Run deciphers. Whatever an
  // earlier Frame and Run of this batch gave is dropped.
  std::size_t Frame(std::size_t begin, std::size_t limit, std::size_t size);

  void Run() override;

  // After the deciphering Run:
  // The records that deciphered, up to the first that did not; all of them
  // unless damaged().
  std::size_t goodRecords() const { return bad_ == 0 ? run_ : 0; }
  bool damaged() const { return goodRecords() < count_; }
  // For a walk by the framing past another key's records: the records at
  // the batch's start that do not decipher, then the run of those that do
  // after them (its output is runOutput()), and the stream offset after
  // that run. With no record at the start that fails, the run is the good
  // records above.
  std::size_t leadingUndeciphered() const { return bad_; }
  std::size_t runRecords() const { return run_; }
  std::string_view runOutput() const { return output_.view(); }
  uint64_t runEnd() const { return EndOf(bad_ + run_); }
  // The stream offset of the `index`th record's length field, or of the end
  // of what was framed for the index after the last.
  uint64_t EndOf(std::size_t index) const;
  // Whether framing stopped at an impossible length field.
  bool badLength() const { return badLength_; }
  std::size_t records() const { return count_; }
  // The stream offset after the good records: where damage begins, or the
  // end of what this batch framed.
  uint64_t goodEnd() const;
  // The output of the good records that passed the filter.
  std::string_view output() const {
    return bad_ == 0 ? output_.view() : std::string_view();
  }

  // The stream offset of the batch's first byte, and the framed stretch
  // [begin, end) within the batch.
  uint64_t offset() const { return offset_; }
  const uint8_t* input() const { return input_.get(); }
  std::size_t framedBegin() const { return begin_; }
  std::size_t framedEnd() const { return end_; }

 private:
  enum class Phase { kChunk, kDecipher };

  void Reset(uint64_t offset, const BatchSource& source);
  void RunChunk();
  std::optional<std::size_t> FindFirstRecord(std::size_t size) const;
  void Read();
  void Decipher();
  void FormatRecord(std::size_t index);

  const BatchSettings& settings_;
  // The settings' filter with a pattern of the batch's own: batches run on
  // different workers at once, and a shared RE2 would make them queue.
  std::optional<RecordFilter> filter_;
  // What the output form reads of a record, asked once, not per record.
  bool readsParsedLine_;
  bool readsSource_;
  bool copiesLine_;
  BatchSource source_;
  Phase phase_ = Phase::kDecipher;
  std::FILE* file_ = nullptr;  // kChunk
  std::size_t readLength_ = 0;
  std::size_t limit_ = 0;
  std::optional<std::size_t> knownBegin_;
  bool framedOnWorker_ = false;
  long long readSize_ = 0;
  int readError_ = 0;
  uint64_t offset_ = 0;
  // Allocated once, left uninitialised: a batch touches only the memory its
  // bytes and records need, so a small log costs little however many
  // batches there are. The record arrays hold the most records a batch can.
  std::size_t capacity_;
  std::unique_ptr<uint8_t[]> input_;
  std::unique_ptr<uint8_t[]> plain_;
  std::unique_ptr<decipher::BatchRecord[]> records_;
  std::unique_ptr<decipher::ChainJob[]> jobs_;
  std::unique_ptr<decipher::BatchOutcome[]> outcomes_;
  std::size_t count_ = 0;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  bool badLength_ = false;
  std::size_t bad_ = 0;  // the records at the start that do not decipher
  std::size_t run_ = 0;  // the records that do, after those
  output::ByteBuffer output_;
};

}  // namespace moxtrace::tools::batch

#endif  // MOXTRACE_TOOLS_BATCH_RECORDBATCH_H_
