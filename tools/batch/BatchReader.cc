// The ring of batches: the reading thread fills the next free batch and
// queues it, and before it reuses a batch it waits for the oldest one and
// writes its output, so output leaves in the stream's order and at most
// `slots` batches are in memory.
#include "tools/batch/BatchReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/StreamFiles.h"
#include "tools/frame/RecordScanner.h"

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
  // As many files ahead as there are threads to read them; with no worker
  // there is nothing to gain.
  const std::size_t ahead = pool_.threads();
  for (std::size_t i = 0; i < ahead; ++i) {
    readAheadBatches_.push_back(
        std::make_unique<RecordBatch>(settings_, batchBytes + kMaxRecordBytes));
    freeReadAheadBatches_.push_back(readAheadBatches_.back().get());
  }
}

RecordBatch* BatchPipeline::TakeReadAheadBatch() {
  if (freeReadAheadBatches_.empty()) {
    return nullptr;
  }
  RecordBatch* batch = freeReadAheadBatches_.back();
  freeReadAheadBatches_.pop_back();
  return batch;
}

void BatchPipeline::ReturnReadAheadBatch(RecordBatch* batch) {
  pool_.Wait(*batch);  // it may still be running when a decode ends early
  freeReadAheadBatches_.push_back(batch);
}

BatchReader::BatchReader(std::FILE* file, const BatchSource& source,
                         BatchPipeline& pipeline)
    : file_(file),
      atOffsets_(platform::CanReadAt(file)),
      source_(source),
      pipeline_(pipeline) {}

BatchReader::BatchReader(std::FILE* file, const BatchSource& source,
                         BatchPipeline& pipeline, uint64_t resumeAt)
    : file_(file),
      atOffsets_(true),
      source_(source),
      pipeline_(pipeline),
      carryOffset_(resumeAt),
      done_(resumeAt),
      seen_(resumeAt) {}

bool BatchReader::Fill(RecordBatch& batch, bool* streamEnded) {
  uint8_t* room = batch.StartFill(carryOffset_, source_);
  std::size_t size = carry_.size();
  if (size > 0) {
    std::memcpy(room, carry_.data(), size);
  }
  std::size_t framed = 0;
  // Reads until a record is whole or the stream has nothing more for now;
  // a pipe gives what has arrived, and that is framed at once.
  for (;;) {
    const std::size_t want =
        std::min(pipeline_.batchBytes(), batch.inputCapacity() - size);
    const long long got = platform::ReadSome(file_, room + size, want);
    if (got < 0) {
      readError_ = errno != 0 ? errno : EIO;
    }
    if (got <= 0) {
      *streamEnded = true;
      framed = batch.Frame(0, size, size);
      break;
    }
    size += static_cast<std::size_t>(got);
    seen_ = carryOffset_ + size;
    framed = batch.Frame(0, size, size);
    if (batch.records() > 0 || batch.badLength() || size == batch.inputCapacity()) {
      break;
    }
  }
  carry_.Clear();
  carry_.Append(
      std::string_view(reinterpret_cast<const char*>(room) + framed, size - framed));
  carryOffset_ += framed;
  if (batch.badLength()) {
    *streamEnded = true;  // nothing after it frames for certain
  }
  return batch.records() > 0 || batch.badLength();
}

SourceStop BatchReader::Read(bool final, RecordEvents& events) {
  const uint64_t before = seen_;
  const DrainResult result = Drain(
      final, [this, &events](std::string_view text) { events.Formatted(text, done_); },
      [&events](const ScanEvent& damage) { events.Scanned(damage); });
  SourceStop stop;
  switch (result.stop) {
    case DrainResult::Stop::kEnd:
      stop.kind = SourceStop::Kind::kEnd;
      break;
    case DrainResult::Stop::kWaiting:
      stop.kind = SourceStop::Kind::kWaiting;
      break;
    case DrainResult::Stop::kHandOver:
      stop.kind = SourceStop::Kind::kHandOver;
      break;
  }
  stop.offset = result.offset;
  stop.pending = result.pending;
  stop.framing = result.framing;
  stop.progressed = seen_ != before || result.stop == DrainResult::Stop::kHandOver;
  return stop;
}

DrainResult BatchReader::Drain(bool final,
                               const std::function<void(std::string_view)>& write,
                               const std::function<void(const ScanEvent&)>& damage) {
  return atOffsets_ ? DrainAtOffsets(final, write, damage) : DrainStream(final, write);
}

bool BatchReader::Finish(RecordBatch& batch,
                         const std::function<void(std::string_view)>& write) {
  records_ += batch.goodRecords();
  done_ = batch.goodEnd();
  write(batch.output());
  return !batch.damaged() && !batch.badLength();
}

bool BatchReader::FinishFraming(RecordBatch& batch,
                                const std::function<void(std::string_view)>& write,
                                const std::function<void(const ScanEvent&)>& damage,
                                uint64_t* at, std::optional<FramingWalk>* handedOver) {
  const std::size_t passed = batch.leadingUndeciphered();
  framing_->framed += passed;
  if (passed == batch.records()) {
    done_ = batch.EndOf(passed);
    if (batch.badLength()) {
      // The framing breaks: the scanner searches on from here, the walk's
      // records counted in the stretch it reports.
      *at = done_;
      *handedOver = framing_;
      framing_.reset();
      return false;
    }
    return true;
  }
  // A record deciphers again (a key changed part-way): the stretch passed
  // over ends before it, and the records after it are read as any others.
  const uint64_t resumed = batch.EndOf(passed);
  if (framing_->framed > 0 && damage) {
    ScanEvent stretch;
    stretch.kind = ScanEvent::Kind::kDamage;
    stretch.offset = framing_->start;
    stretch.size = resumed - framing_->start;
    stretch.problem = ScanEvent::Problem::kWrongKey;
    stretch.resume = ScanEvent::Resume::kNextRecord;
    stretch.records = framing_->framed;
    damage(stretch);
  }
  framing_.reset();
  records_ += batch.runRecords();
  done_ = batch.runEnd();
  write(batch.runOutput());
  if (passed + batch.runRecords() < batch.records() || batch.badLength()) {
    *at = done_;
    return false;
  }
  return true;
}

DrainResult BatchReader::DrainStream(bool final,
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
      if (!Finish(oldest, write)) {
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
    const uint64_t start = std::max(at, batch.offset() + batch.framedBegin());
    const uint64_t end = batch.offset() + batch.framedEnd();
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

// For a file read at offsets nothing is held back: the stream is set to the
// hand-over's offset and serial reading reads from there.
DrainResult BatchReader::HandOverAt(uint64_t at, std::optional<FramingWalk> framing) {
  DrainResult result;
  result.stop = DrainResult::Stop::kHandOver;
  result.offset = at;
  result.framing = framing;
  if (!platform::SeekTo(file_, at) && readError_ == 0) {
    readError_ = errno != 0 ? errno : EIO;
  }
  return result;
}

// Batches of a full size for a large file; for a smaller one, small enough
// that every thread gets two, but never below 256 KiB: below that a chunk's
// read, its hand-overs and its wake-ups cost more than its records, and
// small files are spread over the cores by reading several at once.
std::size_t BatchReader::ChunkSize(uint64_t left) const {
  const std::size_t largest = pipeline_.batchBytes();
  const std::size_t smallest = std::min<std::size_t>(std::size_t{256} * 1024, largest);
  const uint64_t share =
      left / (uint64_t{2} * std::max(1u, pipeline_.pool().threads())) + 1;
  return static_cast<std::size_t>(std::clamp<uint64_t>(share, smallest, largest));
}

// Chunk j of this drain is the `chunk` bytes from base + j * chunk, read
// with the longest record after them, so that every record that starts in
// the chunk ends in what was read. Each chunk is read, framed from the
// first record it finds and deciphered on one worker, ahead of its turn;
// at its turn the reading thread checks that it was framed from where the
// chunk before ended (if not, it frames it again from there and has it
// deciphered again), and writes it, in order.
DrainResult BatchReader::DrainAtOffsets(
    bool final, const std::function<void(std::string_view)>& write,
    const std::function<void(const ScanEvent&)>& damage) {
  parallel::WorkerPool& pool = pipeline_.pool();
  const std::size_t slots = pipeline_.slots();
  const uint64_t base = carryOffset_;
  // Chunks are read only where the file has bytes: a read at or past its end
  // is a system call for nothing. When the reads have caught up with the
  // size, it is looked at again, for a file that grows while it is read.
  uint64_t known = platform::FileSize(file_);
  const std::size_t chunk = ChunkSize(known - std::min(known, base));
  const std::size_t readLength = chunk + kMaxRecordBytes;
  uint64_t next = base;  // where the next record starts
  std::size_t issued = 0, framed = 0, written = 0;
  bool ended = false;   // no further chunk is needed
  bool cutOff = false;  // the stream ends inside a record at `next`
  auto slot = [&](std::size_t j) -> RecordBatch& { return pipeline_.batch(j % slots); };
  auto discardReads = [&] {
    for (std::size_t j = framed; j < issued; ++j) {
      pool.Wait(slot(j));
    }
    issued = framed;
  };
  for (;;) {
    while (!ended && issued - written < slots && base + issued * chunk < known) {
      // The drain's first chunk begins with a record; a later one is framed
      // from wherever its first record is found.
      const std::optional<std::size_t> knownBegin =
          issued == 0 ? std::optional<std::size_t>(0) : std::nullopt;
      slot(issued).StartChunk(file_, base + issued * chunk, readLength, chunk, knownBegin,
                              source_);
      pool.Submit(slot(issued));
      ++issued;
    }
    if (written < framed && pool.Done(slot(written))) {
      uint64_t at = 0;
      std::optional<FramingWalk> walk;
      const bool walking = framing_.has_value();
      const bool through = walking
                               ? FinishFraming(slot(written), write, damage, &at, &walk)
                               : Finish(slot(written), write);
      if (!through) {
        if (!walking) {
          at = slot(written).goodEnd();
        }
        ++written;
        discardReads();
        for (; written < framed; ++written) {
          pool.Wait(slot(written));
        }
        return HandOverAt(at, walk);
      }
      ++written;
      continue;
    }
    if (framed < issued) {
      RecordBatch& batch = slot(framed);
      pool.Wait(batch);
      const uint64_t start = base + framed * chunk;
      if (batch.readError() != 0) {
        readError_ = batch.readError();
        ended = true;
        discardReads();
        continue;
      }
      const auto size = static_cast<std::size_t>(batch.readSize());
      seen_ = std::max(seen_, start + size);
      const auto begin = static_cast<std::size_t>(next - start);
      if (!batch.FramedFrom(begin, chunk)) {
        pool.Submit(batch);
      }
      next = start + std::max(batch.framedEnd(), begin);
      ++framed;
      if (batch.badLength()) {
        ended = true;
      } else if (size < readLength) {
        // The end of the file, for now: nothing after this chunk.
        ended = true;
        cutOff = next < start + size;
      }
      if (ended) {
        discardReads();
      }
      continue;
    }
    if (written < framed) {
      pool.Wait(slot(written));
      continue;  // written at the top
    }
    if (!ended) {
      const uint64_t now = platform::FileSize(file_);
      if (now > base + issued * chunk) {
        known = now;
        continue;
      }
    }
    break;
  }
  carryOffset_ = next;
  if (framing_ && (readError_ != 0 || cutOff || framing_->framed > 0)) {
    // The walk ends inside the stretch, or the stream may go on inside
    // it: the scanner reports the stretch, or waits, as it would have.
    const FramingWalk walk = *framing_;
    framing_.reset();
    return HandOverAt(next, walk);
  }
  // A walk that has passed nothing yet ends with the stream, as the
  // scanner's does.
  framing_.reset();
  if (readError_ != 0 || (cutOff && (final || handOverCutOff_))) {
    return HandOverAt(next);
  }
  // The stream stands where reading stopped, as if it had been read.
  (void)platform::SeekTo(file_, next);
  DrainResult result;
  result.stop = cutOff ? DrainResult::Stop::kWaiting : DrainResult::Stop::kEnd;
  result.offset = next;
  return result;
}

}  // namespace moxtrace::tools::batch
