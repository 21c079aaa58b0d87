// Interleaving the records of several logs by time.
#include "tools/decode/MergedFiles.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <system_error>
#include <vector>

#include "platform/StreamFiles.h"
#include "tools/batch/BatchReader.h"
#include "tools/decode/LeftRings.h"
#include "tools/decode/MergeStream.h"
#include "tools/frame/RecordScanner.h"
#include "tools/input/InputFile.h"
#include "tools/message/DamageReport.h"
#include "tools/message/ExitStatus.h"
#include "tools/output/ByteBuffer.h"
#include "tools/record/ModuleNames.h"
#include "tools/record/ParsedLine.h"

namespace moxtrace::tools {
namespace {

namespace fs = std::filesystem;

// The local day of the file's modification time; 0 when it cannot be had.
int64_t ModificationDay(const std::string& name) {
  std::error_code error;
  const fs::file_time_type written = fs::last_write_time(fs::u8path(name), error);
  if (error) {
    return 0;
  }
  const auto system = std::chrono::system_clock::now() +
                      std::chrono::duration_cast<std::chrono::system_clock::duration>(
                          written - fs::file_time_type::clock::now());
  const std::time_t when = std::chrono::system_clock::to_time_t(system);
  const std::tm* local = std::localtime(&when);  // the decoding thread only
  return local == nullptr
             ? 0
             : DaysFromCivil(local->tm_year + 1900, local->tm_mon + 1, local->tm_mday);
}

std::string DateText(int64_t days) {
  // civil_from_days
  days += 719468;
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const int64_t doe = days - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int64_t day = doy - (153 * mp + 2) / 5 + 1;
  const int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const int64_t year = yoe + era * 400 + (month <= 2);
  char text[16];
  (void)std::snprintf(text, sizeof text, "%04d-%02d-%02d", static_cast<int>(year),
                      static_cast<int>(month), static_cast<int>(day));
  return text;
}

// The merged records, written in large pieces.
struct MergedOutput {
  static constexpr std::size_t kFlushBytes = std::size_t{1} << 20;
  std::FILE* out = nullptr;
  output::ByteBuffer buffer;
  void Flush() {
    platform::WriteAround(out, buffer.data(), buffer.size());
    buffer.Clear();
  }
};

// One file's records, one at a time, each with its day.
class MergedLog {
 public:
  // `ringRecords`: null, or the records of a left ring of the log `name`,
  // read in its place (they outlive the object).
  MergedLog(std::string name, std::size_t order, const DecodeOptions& options,
            const MergeReading& reading, const MergeReading& dating, MergedOutput& output,
            Diagnostics& diagnostics, const std::string* ringRecords = nullptr)
      : name_(std::move(name)),
        ringRecords_(ringRecords),
        base_(fs::u8path(name_).filename().u8string()),
        module_(ModuleForFileName(name_)),
        order_(order),
        options_(options),
        reading_(reading),
        dating_(dating),
        output_(output),
        diagnostics_(diagnostics) {}
  ~MergedLog() {
    stream_.reset();
    input::CloseInput(file_);
  }
  MergedLog(const MergedLog&) = delete;
  MergedLog& operator=(const MergedLog&) = delete;

  // Opens the file and finds the day of its first record; false when it
  // cannot be read (said).
  bool Open() {
    day_ = StartDay();
    if (status_ == kExitFailure) {
      return false;
    }
    std::string reason;
    file_ = OpenInput(&reason);
    if (file_ == nullptr) {
      Say(kExitFailure, reason);
      return false;
    }
    stream_ = std::make_unique<MergeStream>(file_, base_, reading_, options_.key,
                                            options_.strict);
    return Next();
  }

  // Steps to the next record; false at the end.
  bool Next() {
    for (;;) {
      const ScanEvent event = stream_->Next();
      switch (event.kind) {
        case ScanEvent::Kind::kRecord:
          if (Take(event)) {
            return true;
          }
          continue;
        case ScanEvent::Kind::kDamage:
          Say(kExitDamaged, DescribeDamage(event, stream_->recordsRead()));
          continue;
        case ScanEvent::Kind::kReadError:
          Say(kExitFailure, DescribeReadError(event));
          return false;
        case ScanEvent::Kind::kWaiting:
        case ScanEvent::Kind::kEnd:
          return false;
      }
    }
  }

  // Appends the current record's output to `buffer`.
  void Write(const output::RecordFormat* format, output::ByteBuffer* buffer) {
    if (format == nullptr && !named_.empty()) {
      buffer->Append(named_);  // formatted on a worker
    } else if (format == nullptr) {
      buffer->Append(base_);
      buffer->Append(": ");
      buffer->Append(line_);
      if (line_.empty() || line_.back() != '\n') {
        buffer->Append('\n');
      }
    } else {
      PrintedRecord record;
      record.file = name_;
      record.module = module_;
      record.offset = offset_;
      record.line = line_;
      record.parsed = ParseTraceLine(line_);
      const std::size_t from = buffer->size();
      format->Append(record, buffer);
      // The day, known for every record here, before the time.
      const std::string_view text = buffer->view().substr(from);
      const std::size_t time = text.find(",\"time\":");
      if (time != std::string_view::npos && day_ != 0) {
        std::string dated(text.substr(0, time));
        dated += ",\"date\":\"" + DateText(day_) + "\"";
        dated += text.substr(time);
        buffer->Truncate(from);
        buffer->Append(dated);
      }
    }
  }

  int64_t key() const { return key_; }
  std::size_t order() const { return order_; }
  int status() const { return status_; }

 private:
  // The log, or a private copy of its ring's records, which are dated from
  // the log's modification time as the log's own records are.
  std::FILE* OpenInput(std::string* reason) const {
    if (ringRecords_ == nullptr) {
      return input::OpenInput(name_, reason);
    }
    return OpenLeftRingRecords(*ringRecords_, reason);
  }

  // The day of the first record: counted back from the modification time
  // over the day turns before the first note, or from that note.
  int64_t StartDay() {
    std::string reason;
    std::FILE* file = OpenInput(&reason);
    if (file == nullptr) {
      Say(kExitFailure, reason);
      return 0;
    }
    auto stream = std::make_unique<MergeStream>(file, name_, dating_, options_.key,
                                                /*strict=*/false);
    MergeTimesRun run;
    for (ScanEvent event = stream->Next(); event.kind != ScanEvent::Kind::kEnd &&
                                           event.kind != ScanEvent::Kind::kReadError &&
                                           event.kind != ScanEvent::Kind::kWaiting;
         event = stream->Next()) {
      if (event.kind != ScanEvent::Kind::kRecord) {
        continue;
      }
      AddRun(stream->timesRun(), &run);
      if (run.noted != 0) {
        break;
      }
    }
    stream.reset();
    input::CloseInput(file);
    return (run.noted != 0 ? run.noteDay : ModificationDay(name_)) - run.turns;
  }

  // The record's text lives in the stream until its next record is asked
  // for, which is after this one is written.
  bool Take(const ScanEvent& event) {
    line_ = event.text;
    named_ = stream_->namedLine();
    offset_ = event.offset;
    const MergeTimes& times = stream_->times();
    if (times.noteDay) {
      day_ = *times.noteDay;
    } else if (times.milliseconds >= 0) {
      const int ms = times.milliseconds;
      day_ += lastMs_ >= 0 && ms < lastMs_ - kDayTurnMilliseconds;
    }
    if (times.milliseconds >= 0) {
      lastMs_ = times.milliseconds;
    }
    // A line without a time keeps the place of the one before it.
    key_ = day_ * 86'400'000LL + (lastMs_ < 0 ? 0 : lastMs_);
    return options_.filter.AcceptsAll() || options_.filter.Accepts(ParseTraceLine(line_));
  }

  void Say(int status, const std::string& text) {
    status_ = std::max(status_, status);
    output_.Flush();  // the records before the message go out before it
    diagnostics_.Say(name_, text);
  }

  std::string name_;
  const std::string* ringRecords_;
  std::string base_;
  std::optional<std::string_view> module_;
  std::size_t order_;
  const DecodeOptions& options_;
  const MergeReading& reading_;
  const MergeReading& dating_;  // the first pass's: times only
  MergedOutput& output_;
  Diagnostics& diagnostics_;
  std::FILE* file_ = nullptr;
  std::unique_ptr<MergeStream> stream_;
  int64_t day_ = 0;
  int lastMs_ = -1;
  int64_t key_ = 0;
  std::string_view line_;
  std::string_view named_;  // the plain merged line, when the chunks made it
  uint64_t offset_ = 0;
  int status_ = kExitOk;
};

}  // namespace

int DecodeMerged(const DecodeOptions& options, const batch::BatchSettings& settings,
                 parallel::WorkerPool& pool, Diagnostics& diagnostics, std::FILE* out) {
  // A plain form is the trace line with the log's name before it, which
  // the workers put together.
  const output::RecordFormat* format =
      options.format != nullptr && !options.format->copiesLine() ? options.format
                                                                 : nullptr;
  const MergeEntryFormat entries(format == nullptr
                                     ? MergeEntryFormat::Carries::kNamedLines
                                     : MergeEntryFormat::Carries::kLines);
  const MergeEntryFormat times(MergeEntryFormat::Carries::kTimes);
  MergeReading reading;
  reading.pool = &pool;
  reading.settings = settings;
  reading.settings.format = &entries;
  reading.settings.filter = nullptr;
  // Each file keeps a few chunks in flight, so that the pool has about two
  // per thread whatever the number of files; with many files the chunks
  // are smaller, so that memory stays near one batch per file.
  const std::size_t files = std::max<std::size_t>(1, options.files.size());
  const std::size_t threads = std::max(1u, pool.threads());
  reading.chunksAhead = std::clamp<std::size_t>((2 * threads + files - 1) / files, 1, 8);
  constexpr std::size_t kMergeBudget = std::size_t{16} << 20;
  reading.chunkBytes = std::clamp<std::size_t>(
      kMergeBudget / (files * (1 + reading.chunksAhead)), std::size_t{8} << 10,
      batch::BatchPipeline::kDefaultBatchBytes);
  MergeReading dating = reading;
  dating.settings.format = &times;
  dating.summedTimes = true;
  MergedOutput merged;
  merged.out = out;
  std::vector<std::unique_ptr<MergedLog>> logs;
  int status = kExitOk;
  const auto later = [](const MergedLog* a, const MergedLog* b) {
    return a->key() != b->key() ? a->key() > b->key() : a->order() > b->order();
  };
  std::priority_queue<MergedLog*, std::vector<MergedLog*>, decltype(later)> next(later);
  for (std::size_t index = 0; index < options.files.size(); ++index) {
    const std::string& name = options.files[index];
    const auto ring = options.ringRecords.find(index);
    if (name == "-") {
      // The day of its first record would need it read twice.
      diagnostics.Say(name, "standard input cannot be merged: give its file");
      status = kExitFailure;
      continue;
    }
    logs.push_back(std::make_unique<MergedLog>(
        name, logs.size(), options, reading, dating, merged, diagnostics,
        ring != options.ringRecords.end() ? &ring->second : nullptr));
    if (logs.back()->Open()) {
      next.push(logs.back().get());
    }
  }
  while (!next.empty()) {
    MergedLog* log = next.top();
    next.pop();
    // The log goes on while its records come before every other log's
    // next one: the heap is touched only where the logs cross.
    bool more = true;
    do {
      log->Write(format, &merged.buffer);
      if (merged.buffer.size() >= MergedOutput::kFlushBytes) {
        merged.Flush();
      }
      more = log->Next();
    } while (more && (next.empty() || later(next.top(), log)));
    if (more) {
      next.push(log);
    }
  }
  merged.Flush();
  for (const auto& log : logs) {
    status = std::max(status, log->status());
  }
  return status;
}

}  // namespace moxtrace::tools
