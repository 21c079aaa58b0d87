// One batch of a log: a stretch of the file's bytes, the records framed in
// it, and, once it has run on a worker, their output. A batch is filled on
// the reading thread, run on any thread, and read back on the reading
// thread; its buffers are kept for the next stretch, so that a batch costs
// no allocation once the buffers have grown to their working size.
#ifndef MOXTRACE_TOOLS_BATCH_RECORDBATCH_H_
#define MOXTRACE_TOOLS_BATCH_RECORDBATCH_H_

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tools/RecordFilter.h"
#include "tools/decipher/Decipher.h"
#include "tools/output/ByteBuffer.h"
#include "tools/parallel/WorkerPool.h"

namespace moxtrace::tools::batch {

// What every batch of a decode shares; it outlives them.
struct BatchSettings {
  const decipher::Implementation* implementation = nullptr;
  decipher::KeyWords key{};
  bool json = false;
  const RecordFilter* filter = nullptr;  // null: every record is printed
  std::size_t capacity = 0;              // the room for a trace line
};

// The file the records come from, for the JSON output.
struct BatchSource {
  std::string_view file;
  std::optional<std::string_view> module;
};

class RecordBatch final : public parallel::Task {
 public:
  // `inputBytes` is the most that one batch frames.
  RecordBatch(const BatchSettings& settings, std::size_t inputBytes);

  // Room for the batch's bytes, which start at stream offset `offset`.
  uint8_t* StartFill(uint64_t offset, const BatchSource& source);
  std::size_t inputCapacity() const { return input_.size(); }
  // Frames the first `size` bytes written at StartFill's room: records as
  // far as they are whole, stopping at a length field that no record can
  // have. Returns the bytes framed; the rest belongs to the next batch.
  std::size_t Frame(std::size_t size);

  void Run() override;

  // After Run.
  // The records that deciphered, up to the first that did not; all of them
  // unless damaged().
  std::size_t goodRecords() const { return good_; }
  bool damaged() const { return good_ < records_.size(); }
  // Whether framing stopped at an impossible length field.
  bool badLength() const { return badLength_; }
  std::size_t records() const { return records_.size(); }
  // The stream offset after the good records: where damage begins, or the
  // end of what this batch framed.
  uint64_t goodEnd() const;
  // The output of the good records that passed the filter.
  std::string_view output() const { return output_.view(); }

  uint64_t offset() const { return offset_; }
  const uint8_t* input() const { return input_.data(); }
  std::size_t framed() const { return framed_; }

 private:
  void Print(std::size_t index);

  const BatchSettings& settings_;
  BatchSource source_;
  uint64_t offset_ = 0;
  std::vector<uint8_t> input_;
  std::vector<uint8_t> plain_;
  std::vector<decipher::BatchRecord> records_;
  std::vector<decipher::ChainJob> jobs_;
  std::vector<decipher::BatchOutcome> outcomes_;
  std::size_t framed_ = 0;
  bool badLength_ = false;
  std::size_t good_ = 0;
  output::ByteBuffer output_;
};

}  // namespace moxtrace::tools::batch

#endif  // MOXTRACE_TOOLS_BATCH_RECORDBATCH_H_
