// Reading files ahead of their turn.
#include "tools/decode/ReadAhead.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "tools/frame/RecordScanner.h"
#include "tools/os/FileAccess.h"
#include "tools/record/ModuleNames.h"

namespace moxtrace::tools {

ReadAhead::~ReadAhead() {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    Done(i);
  }
}

void ReadAhead::Start(std::size_t current) {
  next_ = std::max(next_, current);
  for (; next_ < names_.size(); ++next_) {
    if (!Eligible(names_[next_])) {
      continue;
    }
    batch::RecordBatch* batch = pipeline_.TakeReadAheadBatch();
    if (batch == nullptr) {
      return;
    }
    std::FILE* stream = std::fopen(names_[next_].c_str(), "rb");
    const uint64_t size = stream != nullptr ? FileSize(stream) : 0;
    if (stream == nullptr || !CanReadAt(stream) || size == 0) {
      if (stream != nullptr) {
        (void)std::fclose(stream);
      }
      pipeline_.ReturnReadAheadBatch(batch);
      continue;
    }
    // A small file whole, with a byte more to see that it grew; a larger
    // one's first batch, which the decoder's batches go on from.
    const std::size_t batchBytes = pipeline_.batchBytes();
    const bool whole = size <= batchBytes;
    const std::size_t length =
        whole ? static_cast<std::size_t>(size) + 1 : batchBytes + kMaxRecordBytes;
    batch->StartChunk(stream, 0, length, whole ? length : batchBytes, 0,
                      {names_[next_], ModuleForFileName(names_[next_])});
    pipeline_.pool().Submit(*batch);
    files_[next_] = {stream, batch};
  }
}

ReadAhead::File* ReadAhead::Take(std::size_t i) {
  if (files_[i].batch == nullptr) {
    return nullptr;
  }
  files_[i].taken = true;
  return &files_[i];
}

void ReadAhead::Done(std::size_t i) {
  File& file = files_[i];
  if (file.batch != nullptr) {
    pipeline_.ReturnReadAheadBatch(file.batch);
  }
  if (file.stream != nullptr && !file.taken) {
    (void)std::fclose(file.stream);
  }
  file = {};
}

bool ReadAhead::Eligible(const std::string& name) const {
  if (name == "-") {
    return false;
  }
  std::error_code error;
  const auto status = std::filesystem::status(name, error);
  if (error || !std::filesystem::is_regular_file(status)) {
    return false;
  }
  const auto size = std::filesystem::file_size(name, error);
  return !error && size > 0;
}

}  // namespace moxtrace::tools
