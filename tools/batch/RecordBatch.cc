// Framing on the reading thread; deciphering, filtering and formatting on a
// worker.
#include "tools/batch/RecordBatch.h"

#include "tools/output/RecordText.h"
#include "trace/LogRecord.h"

namespace moxtrace::tools::batch {
namespace {

uint32_t LoadLittleEndian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

constexpr std::size_t kSmallestRecord = trace::kLengthFieldSize + trace::kMinRecordCipher;

}  // namespace

RecordBatch::RecordBatch(const BatchSettings& settings, std::size_t inputBytes)
    : settings_(settings),
      input_(inputBytes),
      plain_(inputBytes),
      output_(inputBytes + inputBytes / 2) {
  const std::size_t most = inputBytes / kSmallestRecord + 1;
  records_.reserve(most);
  jobs_.resize(most);
  outcomes_.resize(most);
}

uint8_t* RecordBatch::StartFill(uint64_t offset, const BatchSource& source) {
  offset_ = offset;
  source_ = source;
  records_.clear();
  framed_ = 0;
  badLength_ = false;
  good_ = 0;
  output_.Clear();
  return input_.data();
}

std::size_t RecordBatch::Frame(std::size_t size) {
  std::size_t at = 0;
  std::size_t plainAt = 0;
  while (size - at >= trace::kLengthFieldSize) {
    const uint32_t length = LoadLittleEndian(&input_[at]);
    if (!trace::IsPlausibleCipherLength(length)) {
      badLength_ = true;
      break;
    }
    if (size - at - trace::kLengthFieldSize < length) {
      break;  // the record goes on in the next batch
    }
    records_.push_back({&input_[at + trace::kLengthFieldSize], length, &plain_[plainAt]});
    plainAt += length;
    at += trace::kLengthFieldSize + length;
  }
  framed_ = at;
  return at;
}

void RecordBatch::Run() {
  decipher::DecipherBatch(*settings_.implementation, records_.data(), records_.size(),
                          settings_.key, settings_.capacity, jobs_.data(),
                          outcomes_.data());
  for (good_ = 0; good_ < records_.size(); ++good_) {
    if (outcomes_[good_].result != trace::DecryptResult::kOk) {
      break;
    }
    Print(good_);
  }
}

void RecordBatch::Print(std::size_t index) {
  const decipher::BatchOutcome& outcome = outcomes_[index];
  PrintedRecord record;
  record.line = std::string_view(outcome.text, outcome.textLength);
  const bool parse = settings_.json || settings_.filter != nullptr;
  if (parse) {
    record.parsed = ParseTraceLine(record.line);
    if (settings_.filter != nullptr && !settings_.filter->Accepts(record.parsed)) {
      return;
    }
  }
  if (!settings_.json) {
    output::AppendPlainRecord(record, &output_);
    return;
  }
  record.file = source_.file;
  record.module = source_.module;
  record.offset = offset_ +
                  static_cast<uint64_t>(records_[index].cipher - input_.data()) -
                  trace::kLengthFieldSize;
  output::AppendJsonRecord(record, &output_);
}

uint64_t RecordBatch::goodEnd() const {
  if (good_ == records_.size()) {
    return offset_ + framed_;
  }
  return offset_ + static_cast<uint64_t>(records_[good_].cipher - input_.data()) -
         trace::kLengthFieldSize;
}

}  // namespace moxtrace::tools::batch
