// The ring of batches: the reading thread fills the next free batch and
// queues it, and before it reuses a batch it waits for the oldest one and
// writes its output, so output leaves in the stream's order and at most
// `slots` batches are in memory.
#include "tools/batch/BatchReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/RecordScanner.h"

namespace moxtrace::tools::batch {

BatchPipeline::BatchPipeline(const BatchSettings& settings, unsigned threads,
                             std::size_t batchBytes)
    : settings_(settings), batchBytes_(batchBytes), pool_(threads) {
  // Two batches per thread keep every worker fed while the reading thread
  // writes one batch's output and fills the next.
  const std::size_t slots = 2 * std::max<std::size_t>(1, pool_.threads()) + 1;
  for (std::size_t i = 0; i < slots; ++i) {
    batches_.push_back(
        std::make_unique<RecordBatch>(settings_, batchBytes + kMaxRecordBytes));
  }
}

BatchReader::BatchReader(std::FILE* file, const BatchSource& source,
                         BatchPipeline& pipeline)
    : file_(file), source_(source), pipeline_(pipeline) {}

bool BatchReader::Fill(RecordBatch& batch, bool* streamEnded) {
  uint8_t* room = batch.StartFill(carryOffset_, source_);
  std::memcpy(room, carry_.data(), carry_.size());
  std::size_t size = carry_.size();
  const std::size_t want = std::min(pipeline_.batchBytes(), batch.inputCapacity() - size);
  const std::size_t got = std::fread(room + size, 1, want, file_);
  size += got;
  if (got < want) {
    *streamEnded = true;
    if (std::ferror(file_)) {
      readError_ = errno != 0 ? errno : EIO;
    }
    // A file that grows is read again on the next drain.
    std::clearerr(file_);
  }
  const std::size_t framed = batch.Frame(size);
  carry_.Clear();
  carry_.Append(
      std::string_view(reinterpret_cast<const char*>(room) + framed, size - framed));
  carryOffset_ += framed;
  if (batch.badLength()) {
    *streamEnded = true;  // nothing after it frames for certain
  }
  return batch.records() > 0 || batch.badLength();
}

DrainResult BatchReader::Drain(bool final,
                               const std::function<void(std::string_view)>& write) {
  parallel::WorkerPool& pool = pipeline_.pool();
  const std::size_t slots = pipeline_.slots();
  std::size_t first = 0;     // the oldest batch in flight
  std::size_t inFlight = 0;  // batches queued and not yet written
  bool streamEnded = false;
  bool stop = false;  // a bad length or a read error: stop after these batches
  for (;;) {
    if (inFlight == slots || ((streamEnded || stop) && inFlight > 0)) {
      RecordBatch& oldest = pipeline_.batch(first);
      pool.Wait(oldest);
      write(oldest.output());
      records_ += oldest.goodRecords();
      done_ = oldest.goodEnd();
      if (oldest.damaged() || oldest.badLength()) {
        return HandOver((first + 1) % slots, inFlight - 1, oldest.goodEnd());
      }
      first = (first + 1) % slots;
      --inFlight;
      continue;
    }
    if (streamEnded || stop) {
      break;
    }
    RecordBatch& next = pipeline_.batch((first + inFlight) % slots);
    if (!Fill(next, &streamEnded)) {
      continue;  // nothing whole was read: the stream has ended for now
    }
    pool.Submit(next);
    ++inFlight;
    if (next.badLength() || readError_ != 0) {
      stop = true;
    }
  }
  if (readError_ != 0 || (!carry_.view().empty() && final)) {
    return HandOver(first, 0, carryOffset_);
  }
  DrainResult result;
  result.stop =
      carry_.view().empty() ? DrainResult::Stop::kEnd : DrainResult::Stop::kWaiting;
  result.offset = carryOffset_;
  return result;
}

// Gathers what was read from `at` on: the rest of the damaged batch, the
// batches queued after it, and the bytes not yet framed.
DrainResult BatchReader::HandOver(std::size_t first, std::size_t inFlight, uint64_t at) {
  const std::size_t slots = pipeline_.slots();
  pending_.Clear();
  // The damaged batch itself was the one before `first`, unless nothing was
  // in flight at all.
  auto take = [&](const RecordBatch& batch) {
    const uint64_t start = std::max(at, batch.offset());
    const uint64_t end = batch.offset() + batch.framed();
    if (start < end) {
      pending_.Append(std::string_view(
          reinterpret_cast<const char*>(batch.input()) + (start - batch.offset()),
          static_cast<std::size_t>(end - start)));
    }
  };
  if (at < carryOffset_) {
    take(pipeline_.batch((first + slots - 1) % slots));
  }
  for (std::size_t i = 0; i < inFlight; ++i) {
    RecordBatch& batch = pipeline_.batch((first + i) % slots);
    pipeline_.pool().Wait(batch);  // its buffers are reused next
    take(batch);
  }
  pending_.Append(carry_.view());
  carry_.Clear();
  DrainResult result;
  result.stop = DrainResult::Stop::kHandOver;
  result.offset = at;
  result.pending = pending_.view();
  return result;
}

}  // namespace moxtrace::tools::batch
