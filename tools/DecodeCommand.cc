// The decode loop over several files, once or following them as they grow.
#include "tools/DecodeCommand.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "tools/Console.h"
#include "tools/ModuleNames.h"
#include "tools/Progress.h"
#include "tools/RecordPrinter.h"
#include "tools/RecordScanner.h"

namespace moxtrace::tools {
namespace {

constexpr std::size_t kInputBufferSize = 1 << 16;

// Messages go to standard error, one line each, after the progress line has
// been taken away.
class Diagnostics {
 public:
  Diagnostics(std::FILE* err, bool showProgress)
      : err_(err), progress_(err, showProgress) {}

  void Say(const std::string& file, const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 3, 4)))
#endif
  {
    char text[512];
    va_list args;
    va_start(args, format);
    (void)std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    progress_.Clear();
    (void)std::fprintf(err_, "moxlog: %s: %s\n", file.c_str(), text);
  }

  Progress& progress() { return progress_; }

 private:
  std::FILE* err_;
  Progress progress_;
};

// One input file and where its reading stands.
class FileDecoder {
 public:
  FileDecoder(std::string name, const DecodeOptions& options, RecordPrinter& printer,
              Diagnostics& diagnostics)
      : name_(std::move(name)),
        options_(options),
        printer_(printer),
        diagnostics_(diagnostics),
        module_(ModuleForFileName(name_)) {}

  ~FileDecoder() {
    if (file_ != nullptr && file_ != stdin) {
      (void)std::fclose(file_);
    }
  }
  FileDecoder(const FileDecoder&) = delete;
  FileDecoder& operator=(const FileDecoder&) = delete;

  // False, with the problem reported, when the file cannot be read.
  bool Open() {
    if (name_ == "-") {
      file_ = stdin;
      SetBinaryMode(stdin);
    } else {
      std::error_code ignored;
      if (std::filesystem::is_directory(name_, ignored)) {
        diagnostics_.Say(name_, "cannot read: it is a directory");
        return Fail();
      }
      file_ = std::fopen(name_.c_str(), "rb");
      if (file_ == nullptr) {
        diagnostics_.Say(name_, "cannot open: %s", std::strerror(errno));
        return Fail();
      }
    }
    // Failing to enlarge the buffer only costs speed.
    (void)std::setvbuf(file_, nullptr, _IOFBF, kInputBufferSize);
    scanner_.emplace(file_, options_.key, options_.resync);
    return true;
  }

  // Handles everything that can be read now. True when anything was read.
  bool Drain() {
    if (!scanner_) {
      return false;
    }
    // Standard input is never followed: the end of a pipe is its end.
    const bool final = !options_.follow || file_ == stdin;
    bool progressed = false;
    for (;;) {
      if (options_.stop != nullptr && *options_.stop) {
        return progressed;
      }
      const ScanEvent event = scanner_->Next(final);
      if (event.kind == ScanEvent::Kind::kEnd ||
          event.kind == ScanEvent::Kind::kWaiting) {
        return progressed;
      }
      progressed = true;
      Handle(event);
    }
  }

  int status() const { return status_; }

  // Whether the file is open and may still grow: a named file, not a pipe.
  bool followed() const { return scanner_.has_value() && file_ != stdin; }

 private:
  bool Fail() {
    status_ = kExitFailure;
    return false;
  }

  void Raise(int status) { status_ = std::max(status_, status); }

  void Handle(const ScanEvent& event) {
    const auto offset = static_cast<unsigned long long>(event.offset);
    switch (event.kind) {
      case ScanEvent::Kind::kRecord:
        Print(event);
        break;
      case ScanEvent::Kind::kDamaged:
        Raise(kExitDamaged);
        ReportDamage(event);
        break;
      case ScanEvent::Kind::kResynced:
        diagnostics_.Say(name_, "offset %llu: next record found, %llu bytes skipped",
                         offset, static_cast<unsigned long long>(event.skipped));
        break;
      case ScanEvent::Kind::kLost:
        diagnostics_.Say(name_, "offset %llu: no further record found after the damage",
                         offset);
        break;
      case ScanEvent::Kind::kTruncated:
        Raise(kExitDamaged);
        diagnostics_.Say(
            name_, "offset %llu: truncated record: the file ends after %zu of its %zu %s",
            offset, event.have, event.need,
            event.need == kLengthFieldSize ? "length bytes" : "bytes");
        break;
      case ScanEvent::Kind::kReadError:
        Raise(kExitFailure);
        diagnostics_.Say(name_, "cannot read at offset %llu: %s", offset,
                         std::strerror(event.error));
        break;
      case ScanEvent::Kind::kWaiting:
      case ScanEvent::Kind::kEnd:
        break;
    }
  }

  void ReportDamage(const ScanEvent& event) {
    const auto offset = static_cast<unsigned long long>(event.offset);
    const char* hint = options_.resync ? "" : " (--resync looks for later records)";
    if (event.damage == ScanEvent::Damage::kBadLength) {
      diagnostics_.Say(name_,
                       "offset %llu: damaged record: length %u is not a multiple of 8 "
                       "from %u to %u%s",
                       offset, event.length,
                       static_cast<unsigned>(trace::kMinRecordCipher),
                       static_cast<unsigned>(trace::kMaxRecordCipher), hint);
    } else if (event.offset == 0) {
      // A key that is wrong fails on the very first record, where damage is
      // rare; elsewhere it is damage.
      diagnostics_.Say(name_,
                       "offset 0: the first record does not decipher: the key is "
                       "probably wrong");
    } else {
      diagnostics_.Say(name_,
                       "offset %llu: damaged record of %u bytes: it does not decipher%s",
                       offset, event.length, hint);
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
    diagnostics_.progress().Update(name_, scanner_->offset(), scanner_->recordsRead());
  }

  std::string name_;
  const DecodeOptions& options_;
  RecordPrinter& printer_;
  Diagnostics& diagnostics_;
  std::optional<std::string_view> module_;
  std::FILE* file_ = nullptr;
  std::optional<RecordScanner> scanner_;
  int status_ = kExitOk;
};

}  // namespace

int RunDecode(const DecodeOptions& options, std::FILE* out, std::FILE* err) {
  RecordPrinter printer(out, options.json);
  // Progress makes sense for one pass over files, not for following them.
  Diagnostics diagnostics(err, options.showProgress && !options.follow);
  int status = kExitOk;

  if (!options.follow) {
    for (const std::string& name : options.files) {
      FileDecoder decoder(name, options, printer, diagnostics);
      if (decoder.Open()) {
        decoder.Drain();
      }
      diagnostics.progress().Clear();
      status = std::max(status, decoder.status());
    }
  } else {
    std::vector<std::unique_ptr<FileDecoder>> decoders;
    for (const std::string& name : options.files) {
      decoders.push_back(
          std::make_unique<FileDecoder>(name, options, printer, diagnostics));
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
      if (!progressed) {
        std::this_thread::sleep_for(options.pollInterval);
      }
    }
    for (auto& decoder : decoders) {
      status = std::max(status, decoder->status());
    }
  }

  if (std::fflush(out) != 0 || std::ferror(out)) {
    (void)std::fprintf(err, "moxlog: cannot write the output: %s\n",
                       std::strerror(errno));
    status = kExitFailure;
  }
  return status;
}

}  // namespace moxtrace::tools
