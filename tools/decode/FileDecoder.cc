// One stream's records turned into output and messages.
#include "tools/decode/FileDecoder.h"

#include <cerrno>
#include <cstring>

#include "platform/StreamFiles.h"
#include "tools/message/DamageReport.h"
#include "tools/message/FormatText.h"
#include "tools/record/ModuleNames.h"

namespace moxtrace::tools {

// Turns what FileRecords reads from one stream into output and messages. An Open call hands the
// stream to Begin, which builds records_; Drain then lets records_ read and call back into this
// object. Batches arrive through Formatted as finished text, while the scanner's findings arrive
// one by one through Scanned. Both paths share dates_ and the progress line, and problems go
// through Say, which also raises the file's status. Nothing is read before an Open call or after
// Release or Close, since records_ is then empty.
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
  // Standard input is read to its end even when following, so a record cut off there is not waited
  // for.
  OpenStream(file, options_.follow && file != stdin);
  return true;
}

void FileDecoder::OpenStream(std::FILE* file, bool mayGrow) {
  Begin(file, mayGrow);
  records_->Start();
}

void FileDecoder::OpenReadAhead(std::FILE* file,
                                const std::vector<batch::RecordBatch*>& chunks) {
  Begin(file, /*mayGrow=*/false);
  records_->StartReadAhead(chunks, *this);
}

bool FileDecoder::Drain(bool final) {
  // A set stop flag counts as no progress, so a caller looping on the result comes to its own
  // check of the flag.
  if (!records_ || (options_.stop != nullptr && *options_.stop)) {
    return false;
  }
  return records_->Read(final, *this).progressed;
}

void FileDecoder::ReadToTheEnd() {
  if (records_) {
    records_->ReadToTheEnd(*this);
  }
}

bool FileDecoder::StartOver() {
  // Damage still open belongs to the old content, so it is reported before the reader restarts.
  Finish();
  Say(kExitOk, "truncated; reading it again from the start");
  if (std::fseek(file_, 0, SEEK_SET) != 0) {
    Say(kExitFailure, FormatText("cannot read from the start: %s", std::strerror(errno)));
    Close();
    return false;
  }
  records_->Start();
  return true;
}

void FileDecoder::Finish() {
  if (records_) {
    records_->EndDamage(*this);
  }
}

std::FILE* FileDecoder::Release(input::StreamBuffer* buffer) {
  // The reader works on file_ and its buffer, so it goes before either is handed over.
  records_.reset();
  *buffer = std::move(inputBuffer_);
  std::FILE* file = file_;
  // With file_ null, the destructor cannot close the stream that the caller now owns.
  file_ = nullptr;
  return file;
}

void FileDecoder::Say(int status, const std::string& text) {
  messages_.Raise(status);
  diagnostics_.Say(name_, text);
}

void FileDecoder::Formatted(std::string_view output, uint64_t end) {
  // The pipeline has already filtered and formatted this text; only the day is left to put in.
  if (options_.jsonDates) {
    output = dates_.Apply(output, &dated_);
  }
  platform::WriteAround(out_, output.data(), output.size());
  diagnostics_.progress().Update(name_, end, RecordsRead());
}

void FileDecoder::Scanned(const ScanEvent& event) {
  switch (event.kind) {
    case ScanEvent::Kind::kRecord:
      Print(event);
      break;
    case ScanEvent::Kind::kDamage:
      Say(kExitDamaged, DescribeDamage(event, RecordsRead()));
      break;
    case ScanEvent::Kind::kReadError:
      Say(kExitFailure, DescribeReadError(event));
      break;
    case ScanEvent::Kind::kWaiting:
    case ScanEvent::Kind::kEnd:
      break;
  }
}

void FileDecoder::SeekFailed(uint64_t offset, int error) {
  Say(kExitFailure,
      FormatText("cannot read at offset %llu: %s",
                 static_cast<unsigned long long>(offset), std::strerror(error)));
}

// For a stream just opened, before anything is read from it: batches read
// around the buffer; the scanner reads through it.
void FileDecoder::Begin(std::FILE* file, bool mayGrow) {
  file_ = file;
  inputBuffer_.Attach(file_);
  records_.emplace(file_, batch::BatchSource{name_, module_}, pipeline_, options_.key,
                   options_.strict, mayGrow);
}

void FileDecoder::Close() {
  records_.reset();
  input::CloseInput(file_);
  file_ = nullptr;
}

void FileDecoder::Print(const ScanEvent& event) {
  PrintedRecord record;
  record.parsed = ParseTraceLine(event.text);
  // Scanner records come unfiltered, so the filter is applied here.
  if (options_.filter.Accepts(record.parsed)) {
    record.file = name_;
    record.module = module_;
    record.offset = event.offset;
    record.line = event.text;
    if (options_.jsonDates) {
      const std::string_view dated = dates_.Apply(printer_.Format(record), &dated_);
      (void)std::fwrite(dated.data(), 1, dated.size(), out_);
    } else {
      printer_.Print(record);
    }
  }
  // Rejected records advance progress too: one of 24 bytes at offset 100 moves it to 124.
  diagnostics_.progress().Update(name_, event.offset + event.size, RecordsRead());
}

}  // namespace moxtrace::tools
