// Reading, framing, deciphering, filtering and formatting on a worker; the
// framing of a stream's batches on the reading thread.
#include "tools/batch/RecordBatch.h"

#include <algorithm>
#include <cerrno>

#include "platform/StreamFiles.h"
#include "tools/frame/RecordScanner.h"
#include "trace/Coding.h"
#include "trace/LogRecord.h"

namespace moxtrace::tools::batch {
namespace {

using trace::DecodeFixed32;
using trace::IsPlausibleCipherLength;
using trace::kSmallestRecord;

}  // namespace

RecordBatch::RecordBatch(const BatchSettings& settings, std::size_t inputBytes)
    : settings_(settings),
      readsParsedLine_(settings.format->readsParsedLine()),
      readsSource_(settings.format->readsSource()),
      copiesLine_(settings.format->copiesLine()),
      capacity_(inputBytes),
      input_(new uint8_t[inputBytes]),
      plain_(new uint8_t[inputBytes]) {
  const std::size_t most = inputBytes / kSmallestRecord + 1;
  records_.reset(new decipher::BatchRecord[most]);
  jobs_.reset(new decipher::ChainJob[most]);
  outcomes_.reset(new decipher::BatchOutcome[most]);
  if (settings.filter != nullptr) {
    filter_ = settings.filter->WithOwnPattern();
  }
}

void RecordBatch::Reset(uint64_t offset, const BatchSource& source) {
  offset_ = offset;
  source_ = source;
  count_ = 0;
  begin_ = end_ = 0;
  badLength_ = false;
  bad_ = run_ = 0;
  output_.Clear();
  readSize_ = 0;
  readError_ = 0;
}

uint8_t* RecordBatch::StartFill(uint64_t offset, const BatchSource& source) {
  Reset(offset, source);
  return input_.get();
}

void RecordBatch::StartChunk(std::FILE* file, uint64_t offset, std::size_t length,
                             std::size_t limit, std::optional<std::size_t> knownBegin,
                             const BatchSource& source) {
  Reset(offset, source);
  phase_ = Phase::kChunk;
  file_ = file;
  readLength_ = std::min(length, capacity_);
  limit_ = limit;
  knownBegin_ = knownBegin;
  framedOnWorker_ = false;
}

std::size_t RecordBatch::Frame(std::size_t begin, std::size_t limit, std::size_t size) {
  phase_ = Phase::kDecipher;
  badLength_ = false;
  bad_ = run_ = 0;
  output_.Clear();
  std::size_t at = begin;
  std::size_t plainAt = 0;
  std::size_t count = 0;
  while (at < limit && size - at >= trace::kLengthFieldSize) {
    const uint32_t length = DecodeFixed32(&input_[at]);
    if (!IsPlausibleCipherLength(length)) {
      badLength_ = true;
      break;
    }
    if (size - at - trace::kLengthFieldSize < length) {
      break;  // the record goes on in the next batch
    }
    records_[count++] = {&input_[at + trace::kLengthFieldSize], length, &plain_[plainAt]};
    plainAt += length;
    at += trace::kLengthFieldSize + length;
  }
  count_ = count;
  begin_ = std::min(begin, at);
  end_ = at;
  return at;
}

bool RecordBatch::FramedFrom(std::size_t begin, std::size_t limit) {
  if (framedOnWorker_ && begin_ == begin) {
    return true;
  }
  const auto size = static_cast<std::size_t>(std::max<long long>(readSize_, 0));
  (void)Frame(std::min(begin, size), size < readLength_ ? size : limit, size);
  return false;
}

void RecordBatch::Run() {
  if (phase_ == Phase::kChunk) {
    RunChunk();
  } else {
    Decipher();
  }
}

void RecordBatch::RunChunk() {
  Read();
  if (readSize_ <= 0) {
    return;
  }
  const auto size = static_cast<std::size_t>(readSize_);
  if (size < readLength_) {
    // The file's end, for now: no chunk after this one frames what lies
    // beyond the limit.
    limit_ = size;
  }
  const std::optional<std::size_t> begin =
      knownBegin_ ? knownBegin_ : FindFirstRecord(size);
  if (!begin) {
    return;
  }
  (void)Frame(std::min(*begin, size), limit_, size);
  Decipher();
  framedOnWorker_ = true;
}

// The first record of a chunk starts within one record of its first byte.
// The first offset there from which a few length fields in a row are ones
// a record can have, each pointing at the next (up to the limit, or to the
// end of what was read for a file's last chunk), is almost always it:
// ciphertext read as a length field is plausible about once in thirty
// million, and a wrong offset that passes several times has joined the
// true framing, which the reading thread's check then catches. A run that
// frames a record or two and then meets an impossible length is the true
// framing broken by damage: the search gives up, and the reading thread
// frames the chunk from where the one before ended and meets the damage
// there.
std::optional<std::size_t> RecordBatch::FindFirstRecord(std::size_t size) const {
  constexpr std::size_t kLengthsInARow = 4;
  constexpr std::size_t kFramingBeforeDamage = 2;
  const std::size_t window = std::min(size, kMaxRecordBytes);
  for (std::size_t start = 0; start < window; ++start) {
    std::size_t at = start;
    std::size_t framed = 0;
    bool impossible = false;
    while (framed < kLengthsInARow && at < limit_ &&
           size - at >= trace::kLengthFieldSize) {
      const uint32_t length = DecodeFixed32(&input_[at]);
      if (!IsPlausibleCipherLength(length)) {
        impossible = true;
        break;
      }
      if (size - at - trace::kLengthFieldSize < length) {
        break;  // cut off by the end of what was read
      }
      at += trace::kLengthFieldSize + length;
      ++framed;
    }
    if (!impossible) {
      return start;
    }
    if (framed >= kFramingBeforeDamage) {
      return std::nullopt;
    }
  }
  return std::nullopt;
}

void RecordBatch::Read() {
  readSize_ = platform::ReadAt(file_, offset_, input_.get(), readLength_);
  readError_ = readSize_ < 0 ? (errno != 0 ? errno : EIO) : 0;
}

void RecordBatch::Decipher() {
  decipher::DecipherBatch(*settings_.implementation, records_.get(), count_,
                          settings_.key, settings_.capacity, jobs_.get(),
                          outcomes_.get());
  // Records under another key at the start are passed over (a decode walks
  // by the framing through them, or stops at the first); the run of good
  // records after them is formatted, up to the next that fails.
  std::size_t index = 0;
  while (index < count_ && outcomes_[index].result != trace::DecryptResult::kOk) {
    ++index;
  }
  bad_ = index;
  for (; index < count_; ++index) {
    if (outcomes_[index].result != trace::DecryptResult::kOk) {
      break;
    }
    FormatRecord(index);
  }
  run_ = index - bad_;
}

// Appends the record's output, when the filter takes it, to the batch's
// output; the reading thread writes that out at the batch's turn.
void RecordBatch::FormatRecord(std::size_t index) {
  const decipher::BatchOutcome& outcome = outcomes_[index];
  PrintedRecord record;
  record.line = std::string_view(outcome.text, outcome.textLength);
  if (readsParsedLine_ || filter_.has_value()) {
    record.parsed = ParseTraceLine(record.line);
    if (filter_ && !filter_->Accepts(record.parsed)) {
      return;
    }
  }
  if (copiesLine_) {
    output_.Append(record.line);
    return;
  }
  if (readsSource_) {
    record.file = source_.file;
    record.module = source_.module;
    record.offset = offset_ +
                    static_cast<uint64_t>(records_[index].cipher - input_.get()) -
                    trace::kLengthFieldSize;
  }
  settings_.format->Append(record, &output_);
}

uint64_t RecordBatch::goodEnd() const { return EndOf(goodRecords()); }

uint64_t RecordBatch::EndOf(std::size_t index) const {
  if (index >= count_) {
    return offset_ + end_;
  }
  return offset_ + static_cast<uint64_t>(records_[index].cipher - input_.get()) -
         trace::kLengthFieldSize;
}

}  // namespace moxtrace::tools::batch
