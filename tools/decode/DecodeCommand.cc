// The decode loop over several files, once or following them as they grow.
#include "tools/decode/DecodeCommand.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/FileState.h"
#include "platform/StreamFiles.h"
#include "tools/batch/BatchReader.h"
#include "tools/decipher/Implementations.h"
#include "tools/decode/ReadAhead.h"
#include "tools/frame/RecordScanner.h"
#include "tools/input/InputFile.h"
#include "tools/message/DamageReport.h"
#include "tools/message/FileMessages.h"
#include "tools/message/FormatText.h"
#include "tools/message/Progress.h"
#include "tools/output/FlushOutput.h"
#include "tools/output/PlainFormat.h"
#include "tools/output/RecordPrinter.h"
#include "tools/parallel/WorkerPool.h"
#include "tools/record/ModuleNames.h"

namespace moxtrace::tools {
namespace {

// Messages go to standard error as they come, after the progress line has
// been taken away.
class Diagnostics {
 public:
  Diagnostics(std::FILE* err, bool showProgress)
      : err_(err), progress_(err, showProgress) {}

  void Write(const std::string& lines) {
    progress_.Clear();
    (void)std::fputs(lines.c_str(), err_);
  }

  Progress& progress() { return progress_; }

 private:
  std::FILE* err_;
  Progress progress_;
};

// How long a followed file that was moved away must stay still before the
// file now at its path is read: twice the longest a writer of the
// library appends without looking at the path.
constexpr std::chrono::milliseconds kStillAfterMove{200};

// One input file and where its reading stands. Records are read in
// batches, on all the threads, as long as they frame and decipher; from the
// first that does not, the scanner walks the framing, and this class turns
// its events into output and messages. Once the scanner is past the damage,
// a regular file goes back to batches. The class also follows the file under
// its name.
class FileDecoder {
 public:
  FileDecoder(std::string name, const DecodeOptions& options, RecordPrinter& printer,
              Diagnostics& diagnostics, batch::BatchPipeline& pipeline, std::FILE* out)
      : name_(std::move(name)),
        options_(options),
        printer_(printer),
        diagnostics_(diagnostics),
        pipeline_(pipeline),
        out_(out),
        module_(ModuleForFileName(name_)),
        messages_(name_) {}

  ~FileDecoder() { Close(); }
  FileDecoder(const FileDecoder&) = delete;
  FileDecoder& operator=(const FileDecoder&) = delete;

  // False, with the problem reported, when the file cannot be read.
  bool Open() {
    std::string reason;
    file_ = input::OpenInput(name_, &reason);
    if (file_ == nullptr) {
      Say(kExitFailure, reason);
      return false;
    }
    followed_ = options_.follow && file_ != stdin;
    SetUpStream();
    StartReading();
    return true;
  }

  // Takes up a file whose first chunks (`chunks`, in order) were read,
  // framed and deciphered ahead of its turn: writes their output, each
  // chunk checked, as the batches check theirs, to begin where the one
  // before ended (and framed and deciphered again here if not); then goes
  // on in batches from where the good records end, or, where they end in
  // damage or a record cut off, lets the scanner take up there. `file` is
  // the file opened for it, now the decoder's.
  void OpenReadAhead(std::FILE* file, const std::vector<batch::RecordBatch*>& chunks) {
    file_ = file;
    followed_ = false;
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

  // Handles everything that can be read now. True when anything was read.
  bool Drain() {
    if (!scanner_ && !batches_) {
      return false;
    }
    // Standard input is never followed: the end of a pipe is its end.
    const bool final = !options_.follow || file_ == stdin;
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
      if (event.kind == ScanEvent::Kind::kEnd ||
          event.kind == ScanEvent::Kind::kWaiting) {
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

  // For a followed file that has been read as far as it goes: notices that
  // the file was truncated or that its path names another file now, as
  // tail -F does. True when reading starts over.
  bool Recheck() {
    if (!followed_) {
      return false;
    }
    const std::optional<platform::FileState> atPath = platform::PathState(name_);
    if (file_ == nullptr) {
      // The file went away; its name is watched until it is back.
      if (atPath && Reopen()) {
        Say(kExitOk, "appeared again; following the new file");
        return true;
      }
      return false;
    }
    const std::optional<platform::FileState> open = platform::OpenFileState(file_);
    if (open && (!atPath || atPath->identity != open->identity)) {
      // A log that the library rotated may still take records from writers
      // that have not looked at it since (each looks at least every 100 ms
      // while it writes): the old file is read on until it has been still
      // for a while, so that each of its records is shown before the new
      // file's.
      const auto now = std::chrono::steady_clock::now();
      if (!movedAt_ || movedBytes_ != BytesRead()) {
        movedAt_ = now;
        movedBytes_ = BytesRead();
        return false;
      }
      if (now - *movedAt_ < kStillAfterMove) {
        return false;
      }
      movedAt_.reset();
      // Replaced or removed: what the old file holds will not grow any more.
      ReadToTheEnd();
      Close();
      if (!atPath) {
        Say(kExitOk, "removed; waiting for it to appear again");
      } else if (Reopen()) {
        Say(kExitOk, "replaced; following the new file");
      } else {
        Say(kExitOk, FormatText("replaced, but the new file cannot be opened: %s",
                                std::strerror(errno)));
      }
      return true;
    }
    if (open && open->size < BytesRead()) {
      EndDamage();
      Say(kExitOk, "truncated; reading it again from the start");
      if (std::fseek(file_, 0, SEEK_SET) != 0) {
        Say(kExitFailure,
            FormatText("cannot read from the start: %s", std::strerror(errno)));
        Close();
        followed_ = false;
        return false;
      }
      StartReading();
      return true;
    }
    return false;
  }

  // Reading ends: a damaged stretch still open is reported, a record still
  // being written is not (it is not damage).
  void Finish() { EndDamage(); }

  int status() const { return messages_.status(); }

  // Whether the file may still grow: a named file, followed.
  bool followed() const { return followed_; }

 private:
  // A message about the file, written at once, that raises its status.
  void Say(int status, const std::string& text) {
    messages_.Say(status, text);
    diagnostics_.Write(messages_.Take());
  }

  // For a stream just opened, before anything is read from it. Batches read
  // around the buffer; the scanner reads through it.
  void SetUpStream() { inputBuffer_.Attach(file_); }

  // The scanner takes up the file at `at`, a record boundary.
  void ScanFrom(uint64_t at) {
    if (!platform::SeekTo(file_, at)) {
      Say(kExitFailure,
          FormatText("cannot read at offset %llu: %s",
                     static_cast<unsigned long long>(at), std::strerror(errno)));
      return;
    }
    scanner_.emplace(file_, options_.key, options_.strict, at);
  }

  // Reading starts (again) at the file's start, in batches.
  void StartReading() {
    scanner_.reset();
    recordsBefore_ = 0;
    serialOnly_ = false;
    batches_.emplace(file_, batch::BatchSource{name_, module_}, pipeline_);
    atOffsets_ = batches_->canReadAt();
    HandOverCutOff();
  }

  // A record cut off at the end of a file that grows is left to the
  // scanner, which tells a record still being written from a torn one.
  void HandOverCutOff() { batches_->HandOverCutOff(followed_); }

  // Reads in batches as far as they go; true when the scanner has taken up
  // where they stopped.
  bool DrainBatches(bool final) {
    const batch::DrainResult result =
        batches_->Drain(final, [this](std::string_view text) {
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
  void BackToBatches() {
    if (!scanner_ || scanner_->inDamage() || serialOnly_ || !atOffsets_) {
      return;
    }
    const uint64_t at = scanner_->offset();
    recordsBefore_ += scanner_->recordsRead();
    scanner_.reset();
    batches_.emplace(file_, batch::BatchSource{name_, module_}, pipeline_, at);
    HandOverCutOff();
  }

  uint64_t BytesRead() const {
    return batches_ ? batches_->bytesRead() : scanner_ ? scanner_->bytesRead() : 0;
  }

  uint64_t RecordsRead() const {
    return recordsBefore_ + (batches_   ? batches_->recordsRead()
                             : scanner_ ? scanner_->recordsRead()
                                        : 0);
  }

  bool Reopen() {
    file_ = std::fopen(name_.c_str(), "rb");
    if (file_ == nullptr) {
      return false;
    }
    SetUpStream();
    StartReading();
    return true;
  }

  void Close() {
    batches_.reset();
    scanner_.reset();
    input::CloseInput(file_);
    file_ = nullptr;
  }

  void ReadToTheEnd() {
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

  void EndDamage() {
    while (scanner_ && scanner_->inDamage()) {
      Handle(scanner_->Next(true));
    }
  }

  void Handle(const ScanEvent& event) {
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

  void Print(const ScanEvent& event) {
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

  std::string name_;
  const DecodeOptions& options_;
  RecordPrinter& printer_;
  Diagnostics& diagnostics_;
  batch::BatchPipeline& pipeline_;
  std::FILE* out_;
  std::optional<std::string_view> module_;
  std::FILE* file_ = nullptr;
  input::StreamBuffer inputBuffer_;  // the stream's, while file_ is open
  // One of the two reads the file at a time.
  std::optional<batch::BatchReader> batches_;
  std::optional<RecordScanner> scanner_;
  uint64_t recordsBefore_ = 0;  // by the readers before the current one
  bool serialOnly_ = false;     // the scanner stopped: strict, or a read error
  bool atOffsets_ = false;      // batches read the file at offsets
  bool followed_ = false;
  // Since when the followed file has been seen moved away, and how far it
  // had been read then.
  std::optional<std::chrono::steady_clock::time_point> movedAt_;
  uint64_t movedBytes_ = 0;
  FileMessages messages_;
};

}  // namespace

int DecodeFiles(const DecodeOptions& options, std::FILE* out, std::FILE* err) {
  std::string error;
  batch::BatchSettings settings;
  settings.implementation = decipher::ChooseImplementationFromEnvironment(&error);
  if (settings.implementation == nullptr) {
    (void)std::fprintf(err, "moxlog: %s\n", error.c_str());
    return kExitFailure;
  }
  settings.key = decipher::MakeKeyWords(options.key);
  const output::PlainFormat plain;
  const output::RecordFormat& format =
      options.format != nullptr ? *options.format : plain;
  settings.format = &format;
  settings.filter = options.filter.AcceptsAll() ? nullptr : &options.filter;
  settings.capacity = kMaxTraceLine;
  // More threads than cores only cost memory (three batches each); a few
  // hundred is plenty for any machine and keeps a typing slip harmless.
  constexpr unsigned kMostThreads = 256;
  const unsigned threads = std::min(
      kMostThreads,
      options.threads != 0 ? options.threads : parallel::WorkerPool::DefaultThreads());
  batch::BatchPipeline pipeline(settings, threads);

  RecordPrinter printer(out, format);
  // Progress makes sense for one pass over files, not for following them.
  Diagnostics diagnostics(err, options.showProgress && !options.follow);
  int status = kExitOk;

  if (!options.follow) {
    ReadAhead ahead(options.files, pipeline);
    for (std::size_t i = 0; i < options.files.size(); ++i) {
      ahead.Start(i);
      FileDecoder decoder(options.files[i], options, printer, diagnostics, pipeline, out);
      if (ReadAhead::File* file = ahead.Take(i)) {
        decoder.OpenReadAhead(file->stream, file->chunks);
        decoder.Drain();
        decoder.Finish();
        ahead.Done(i);
      } else if (decoder.Open()) {
        decoder.Drain();
        decoder.Finish();
      }
      diagnostics.progress().Clear();
      status = std::max(status, decoder.status());
    }
  } else {
    std::vector<std::unique_ptr<FileDecoder>> decoders;
    for (const std::string& name : options.files) {
      decoders.push_back(std::make_unique<FileDecoder>(name, options, printer,
                                                       diagnostics, pipeline, out));
      decoders.back()->Open();
    }
    // With nothing that can grow (every file missing, or only standard
    // input), one pass reads all there is.
    const bool anyFollowed = std::any_of(decoders.begin(), decoders.end(),
                                         [](const auto& d) { return d->followed(); });
    while (options.stop == nullptr || !*options.stop) {
      bool progressed = false;
      for (auto& decoder : decoders) {
        progressed |= decoder->Drain();
      }
      // Records are shown as they land, not when a buffer fills.
      (void)std::fflush(out);
      if (!anyFollowed) {
        break;
      }
      // Only a file read as far as it goes is checked for truncation or
      // replacement: a busy file is never switched in the middle.
      if (!progressed) {
        for (auto& decoder : decoders) {
          progressed |= decoder->Recheck();
        }
      }
      if (!progressed) {
        std::this_thread::sleep_for(options.pollInterval);
      }
    }
    for (auto& decoder : decoders) {
      decoder->Finish();
      status = std::max(status, decoder->status());
    }
  }

  if (!FlushOutput(out, err)) {
    status = kExitFailure;
  }
  return status;
}

}  // namespace moxtrace::tools
