// The hand-over between the batches and the scanner.
#include "tools/decode/FileRecords.h"

#include <algorithm>
#include <cerrno>

#include "platform/StreamFiles.h"

namespace moxtrace::tools {

void FileRecords::Start() {
  scanner_.reset();
  recordsBefore_ = 0;
  batches_.emplace(file_, source_, pipeline_);
  atOffsets_ = batches_->canReadAt();
  batches_->HandOverCutOff(mayGrow_);
}

void FileRecords::StartReadAhead(const std::vector<batch::RecordBatch*>& chunks,
                                 RecordEvents& events) {
  atOffsets_ = true;
  recordsBefore_ = 0;
  uint64_t next = 0;  // where the next record starts
  for (batch::RecordBatch* chunk : chunks) {
    pipeline_.pool().Wait(*chunk);
    if (chunk->readError() != 0) {
      ScanFrom(next, {}, events);  // the scanner reads again and says why it fails
      return;
    }
    const uint64_t start = chunk->offset();
    const auto size = static_cast<std::size_t>(chunk->readSize());
    const bool shortRead = size < chunk->readLength();
    const auto begin = static_cast<std::size_t>(next - start);
    if (!chunk->FramedFrom(begin, pipeline_.batchBytes())) {
      chunk->Run();
    }
    recordsBefore_ += chunk->goodRecords();
    events.Formatted(std::string_view(chunk->output().data(), chunk->output().size()),
                     chunk->goodEnd());
    if (chunk->damaged() || chunk->badLength()) {
      ScanFrom(chunk->goodEnd(), {}, events);
      return;
    }
    if (shortRead) {
      if (chunk->framedEnd() != size) {
        ScanFrom(chunk->goodEnd(), {}, events);  // a record cut off at the end
      }
      return;  // else the whole file, every byte of it a good record
    }
    next = start + std::max<uint64_t>(chunk->framedEnd(), begin);
  }
  BatchesFrom(next);
}

SourceStop FileRecords::Read(bool final, RecordEvents& events) {
  SourceStop result;
  for (RecordSource* reader = current(); reader != nullptr; reader = current()) {
    const SourceStop stop = reader->Read(final, events);
    result.progressed |= stop.progressed;
    if (stop.kind != SourceStop::Kind::kHandOver) {
      result.kind = stop.kind;
      result.offset = stop.offset;
      return result;
    }
    // The scanner hands back only out of damage; the batches hand over at
    // damage, or at a record cut off at the end of a file that may grow.
    if (batches_) {
      recordsBefore_ += batches_->recordsRead();
      scanner_.emplace(file_, key_, strict_, stop.offset, stop.pending, atOffsets_);
      if (stop.framing) {
        scanner_->ContinueFraming(*stop.framing);
      }
      batches_.reset();
      result.progressed = true;
    } else {
      BatchesFrom(stop.offset);
      if (stop.framing) {
        batches_->WalkByFraming(*stop.framing);
      }
      if (stop.atEnd) {
        return result;  // the end, for now
      }
    }
  }
  return result;
}

void FileRecords::ReadToTheEnd(RecordEvents& events) {
  if (batches_) {
    batches_->HandOverCutOff(false);
  }
  // Each hand-over goes on from where the last reader stopped, to the end.
  for (;;) {
    const SourceStop stop = Read(true, events);
    if (!stop.progressed || stop.kind == SourceStop::Kind::kEnd) {
      EndDamage(events);
      return;
    }
  }
}

void FileRecords::EndDamage(RecordEvents& events) {
  if (scanner_) {
    scanner_->EndDamage(events);
  }
}

uint64_t FileRecords::recordsRead() const {
  const RecordSource* reader = current();
  return recordsBefore_ + (reader != nullptr ? reader->recordsRead() : 0);
}

uint64_t FileRecords::bytesRead() const {
  const RecordSource* reader = current();
  return reader != nullptr ? reader->bytesRead() : 0;
}

// The scanner takes up the file at `at`, a record boundary.
void FileRecords::ScanFrom(uint64_t at, std::string_view pending, RecordEvents& events) {
  if (!platform::SeekTo(file_, at)) {
    events.SeekFailed(at, errno);
    return;
  }
  scanner_.emplace(file_, key_, strict_, at, pending, atOffsets_);
}

void FileRecords::BatchesFrom(uint64_t at) {
  if (scanner_) {
    recordsBefore_ += scanner_->recordsRead();
    scanner_.reset();
  }
  batches_.emplace(file_, source_, pipeline_, at);
  batches_->HandOverCutOff(mayGrow_);
}

RecordSource* FileRecords::current() {
  return batches_   ? static_cast<RecordSource*>(&*batches_)
         : scanner_ ? static_cast<RecordSource*>(&*scanner_)
                    : nullptr;
}

const RecordSource* FileRecords::current() const {
  return batches_   ? static_cast<const RecordSource*>(&*batches_)
         : scanner_ ? static_cast<const RecordSource*>(&*scanner_)
                    : nullptr;
}

}  // namespace moxtrace::tools
