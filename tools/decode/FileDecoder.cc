// Reading one stream with the batches and the scanner, and the hand-over
// between them.
#include "tools/decode/FileDecoder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/StreamFiles.h"
#include "tools/message/DamageReport.h"
#include "tools/message/FormatText.h"
#include "tools/record/ModuleNames.h"

namespace moxtrace::tools {

FileDecoder::FileDecoder(std::string name, const DecodeOptions& options,
                         RecordPrinter& printer, Diagnostics& diagnostics,
                         batch::BatchPipeline& pipeline, std::FILE* out)
    : name_(std::move(name)),
      options_(options),
      printer_(printer),
      diagnostics_(diagnostics),
      pipeline_(pipeline),
      out_(out),
      module_(ModuleForFileName(name_)),
      messages_(name_) {}

bool FileDecoder::Open() {
  std::string reason;
  std::FILE* file = input::OpenInput(name_, &reason);
  if (file == nullptr) {
    Say(kExitFailure, reason);
    return false;
  }
  OpenStream(file, options_.follow && file != stdin);
  return true;
}

void FileDecoder::OpenStream(std::FILE* file, bool mayGrow) {
  file_ = file;
  mayGrow_ = mayGrow;
  SetUpStream();
  StartReading();
}

void FileDecoder::OpenReadAhead(std::FILE* file,
                                const std::vector<batch::RecordBatch*>& chunks) {
  file_ = file;
  mayGrow_ = false;
  SetUpStream();
  atOffsets_ = true;
  recordsBefore_ = 0;
  uint64_t next = 0;  // where the next record starts
  for (batch::RecordBatch* chunk : chunks) {
    pipeline_.pool().Wait(*chunk);
    if (chunk->readError() != 0) {
      ScanFrom(next);  // the scanner reads again and says why it fails
      return;
    }
    const uint64_t start = chunk->offset();
    const auto size = static_cast<std::size_t>(chunk->readSize());
    const bool shortRead = size < chunk->readLength();
    const auto begin = static_cast<std::size_t>(next - start);
    if (!chunk->FramedFrom(begin, pipeline_.batchBytes())) {
      chunk->Run();
    }
    platform::WriteAround(out_, chunk->output().data(), chunk->output().size());
    recordsBefore_ += chunk->goodRecords();
    diagnostics_.progress().Update(name_, chunk->goodEnd(), recordsBefore_);
    if (chunk->damaged() || chunk->badLength()) {
      ScanFrom(chunk->goodEnd());
      return;
    }
    if (shortRead) {
      if (chunk->framedEnd() != size) {
        ScanFrom(chunk->goodEnd());  // a record cut off at the end
      }
      return;  // else the whole file, every byte of it a good record
    }
    next = start + std::max<uint64_t>(chunk->framedEnd(), begin);
  }
  batches_.emplace(file_, batch::BatchSource{name_, module_}, pipeline_, next);
  HandOverCutOff();
}

bool FileDecoder::Drain(bool final) {
  if (!scanner_ && !batches_) {
    return false;
  }
  bool progressed = false;
  for (;;) {
    if (options_.stop != nullptr && *options_.stop) {
      return progressed;
    }
    if (batches_) {
      const uint64_t before = batches_->bytesRead();
      if (!DrainBatches(final)) {
        return progressed || batches_->bytesRead() != before;
      }
      progressed = true;
      continue;
    }
    const ScanEvent event = scanner_->Next(final);
    if (event.kind == ScanEvent::Kind::kEnd || event.kind == ScanEvent::Kind::kWaiting) {
      if (event.kind == ScanEvent::Kind::kEnd) {
        BackToBatches();
      }
      return progressed;
    }
    progressed = true;
    Handle(event);
    if (event.kind == ScanEvent::Kind::kRecord) {
      BackToBatches();
    }
  }
}

void FileDecoder::ReadToTheEnd() {
  if (batches_) {
    batches_->HandOverCutOff(false);
    if (!DrainBatches(true)) {
      return;
    }
  }
  if (!scanner_) {
    return;
  }
  for (;;) {
    const ScanEvent event = scanner_->Next(true);
    if (event.kind == ScanEvent::Kind::kEnd) {
      return;
    }
    Handle(event);
  }
}

bool FileDecoder::StartOver() {
  EndDamage();
  Say(kExitOk, "truncated; reading it again from the start");
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    Say(kExitFailure, FormatText("cannot read from the start: %s", std::strerror(errno)));
    Close();
    return false;
  }
  StartReading();
  return true;
}

std::FILE* FileDecoder::Release(input::StreamBuffer* buffer) {
  batches_.reset();
  scanner_.reset();
  *buffer = std::move(inputBuffer_);
  std::FILE* file = file_;
  file_ = nullptr;
  return file;
}

void FileDecoder::Say(int status, const std::string& text) {
  messages_.Say(status, text);
  diagnostics_.Write(messages_.Take());
}

uint64_t FileDecoder::BytesRead() const {
  return batches_ ? batches_->bytesRead() : scanner_ ? scanner_->bytesRead() : 0;
}

// The scanner takes up the file at `at`, a record boundary.
void FileDecoder::ScanFrom(uint64_t at) {
  if (!platform::SeekTo(file_, at)) {
    Say(kExitFailure,
        FormatText("cannot read at offset %llu: %s", static_cast<unsigned long long>(at),
                   std::strerror(errno)));
    return;
  }
  scanner_.emplace(file_, options_.key, options_.strict, at);
}

// Reading starts (again) at the file's start, in batches.
void FileDecoder::StartReading() {
  scanner_.reset();
  recordsBefore_ = 0;
  serialOnly_ = false;
  batches_.emplace(file_, batch::BatchSource{name_, module_}, pipeline_);
  atOffsets_ = batches_->canReadAt();
  HandOverCutOff();
}

// Reads in batches as far as they go; true when the scanner has taken up
// where they stopped. A record cut off at the end of a file that may grow
// is left to the scanner, which tells a record still being written from a
// torn one.
bool FileDecoder::DrainBatches(bool final) {
  const batch::DrainResult result = batches_->Drain(final, [this](std::string_view text) {
    platform::WriteAround(out_, text.data(), text.size());
    diagnostics_.progress().Update(name_, batches_->offset(),
                                   recordsBefore_ + batches_->recordsRead());
  });
  if (result.stop != batch::DrainResult::Stop::kHandOver) {
    return false;
  }
  recordsBefore_ += batches_->recordsRead();
  scanner_.emplace(file_, options_.key, options_.strict, result.offset, result.pending);
  batches_.reset();
  return true;
}

// After a record or at the end, out of any damage: a regular file, which
// batches read at offsets whatever the scanner has buffered, is read in
// batches again from where the scanner stands. A stream stays with the
// scanner, which holds bytes of it that batches cannot see.
void FileDecoder::BackToBatches() {
  if (!scanner_ || scanner_->inDamage() || serialOnly_ || !atOffsets_) {
    return;
  }
  const uint64_t at = scanner_->offset();
  recordsBefore_ += scanner_->recordsRead();
  scanner_.reset();
  batches_.emplace(file_, batch::BatchSource{name_, module_}, pipeline_, at);
  HandOverCutOff();
}

uint64_t FileDecoder::RecordsRead() const {
  return recordsBefore_ + (batches_   ? batches_->recordsRead()
                           : scanner_ ? scanner_->recordsRead()
                                      : 0);
}

void FileDecoder::Close() {
  batches_.reset();
  scanner_.reset();
  input::CloseInput(file_);
  file_ = nullptr;
}

void FileDecoder::EndDamage() {
  while (scanner_ && scanner_->inDamage()) {
    Handle(scanner_->Next(true));
  }
}

void FileDecoder::Handle(const ScanEvent& event) {
  switch (event.kind) {
    case ScanEvent::Kind::kRecord:
      Print(event);
      break;
    case ScanEvent::Kind::kDamage:
      Say(kExitDamaged, DescribeDamage(event, RecordsRead()));
      if (options_.strict) {
        serialOnly_ = true;  // the scanner has stopped
      }
      break;
    case ScanEvent::Kind::kReadError:
      serialOnly_ = true;
      Say(kExitFailure, DescribeReadError(event));
      break;
    case ScanEvent::Kind::kWaiting:
    case ScanEvent::Kind::kEnd:
      break;
  }
}

void FileDecoder::Print(const ScanEvent& event) {
  PrintedRecord record;
  record.parsed = ParseTraceLine(event.text);
  if (options_.filter.Accepts(record.parsed)) {
    record.file = name_;
    record.module = module_;
    record.offset = event.offset;
    record.line = event.text;
    printer_.Print(record);
  }
  diagnostics_.progress().Update(name_, scanner_->offset(), RecordsRead());
}

}  // namespace moxtrace::tools
