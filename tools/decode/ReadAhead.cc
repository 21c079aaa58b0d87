// Reading files ahead of their turn.
#include "tools/decode/ReadAhead.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "platform/StreamFiles.h"
#include "tools/frame/RecordScanner.h"
#include "tools/record/ModuleNames.h"

namespace moxtrace::tools {

// Queues files on the worker pool before their turn and keeps their batches, per file, until the
// decoder reaches them. Start moves next_ forward until the pipeline has no batch left; Take hands
// over a file's stream and chunks; Done returns the batches, so that a later Start can get
// further. The destructor runs Done for every file, which finds nothing left in an entry already
// reset.
ReadAhead::~ReadAhead() {
  for (std::size_t i = 0; i < files_.size(); ++i) {
    Done(i);
  }
}

void ReadAhead::Start(std::size_t current) {
  // The cursor skips files whose turn has passed and never goes back, so no file is queued twice.
  next_ = std::max(next_, current);
  for (; next_ < names_.size(); ++next_) {
    std::FILE* const given = opened_[next_];
    if (given == nullptr && !Eligible(names_[next_])) {
      continue;
    }
    batch::RecordBatch* first = pipeline_.TakeReadAheadBatch();
    if (first == nullptr) {
      // next_ stays on this file, so the next call tries it again.
      return;
    }
    std::FILE* stream =
        given != nullptr ? given : platform::OpenSharedForReading(names_[next_]);
    const uint64_t size = stream != nullptr ? platform::FileSize(stream) : 0;
    if (stream == nullptr || !platform::CanReadAt(stream) || size == 0) {
      if (stream != nullptr && given == nullptr) {
        (void)std::fclose(stream);
      }
      pipeline_.ReturnReadAheadBatch(first);
      continue;
    }
    const batch::BatchSource source{names_[next_], ModuleForFileName(names_[next_])};
    File& file = files_[next_];
    file.stream = stream;
    file.borrowed = given != nullptr;
    const std::size_t batchBytes = pipeline_.batchBytes();
    if (size <= batchBytes) {
      // Whole, with a byte more to see whether it grew.
      const auto length = static_cast<std::size_t>(size) + 1;
      first->StartChunk(stream, 0, length, length, 0, source);
      pipeline_.pool().Submit(*first);
      file.chunks.push_back(first);
      continue;
    }
    // Chunks of a batch, read with the longest record after them; the last
    // one reads short and frames every record up to the end.
    const uint64_t chunks = (size + batchBytes - 1) / batchBytes;
    // Rounded up: 2500 bytes with batches of 1000 give three chunks, at 0, 1000 and 2000.
    for (uint64_t j = 0; j < chunks; ++j) {
      batch::RecordBatch* chunk = j == 0 ? first : pipeline_.TakeReadAheadBatch();
      if (chunk == nullptr) {
        // Its first chunks are already queued; staying here would queue them again.
        ++next_;  // the rest of this file is read at its turn
        return;
      }
      // Only offset 0 is known to start a record; a later chunk may begin inside one.
      const std::optional<std::size_t> knownBegin =
          j == 0 ? std::optional<std::size_t>(0) : std::nullopt;
      chunk->StartChunk(stream, j * batchBytes, batchBytes + kMaxRecordBytes, batchBytes,
                        knownBegin, source);
      pipeline_.pool().Submit(*chunk);
      file.chunks.push_back(chunk);
    }
  }
}

ReadAhead::File* ReadAhead::Take(std::size_t i) {
  if (files_[i].chunks.empty()) {
    return nullptr;
  }
  files_[i].taken = true;
  return &files_[i];
}

void ReadAhead::Done(std::size_t i) {
  File& file = files_[i];
  for (batch::RecordBatch* chunk : file.chunks) {
    pipeline_.ReturnReadAheadBatch(chunk);
  }
  // A taken stream is the caller's to close, a borrowed one its opener's.
  if (file.stream != nullptr && !file.taken && !file.borrowed) {
    (void)std::fclose(file.stream);
  }
  file = {};
}

bool ReadAhead::Eligible(const std::string& name) const {
  if (name.empty() || name == "-") {
    return false;
  }
  std::error_code error;
  // Follows symbolic links, so a link to a regular file qualifies.
  const auto status = std::filesystem::status(std::filesystem::u8path(name), error);
  if (error || !std::filesystem::is_regular_file(status)) {
    return false;
  }
  const auto size = std::filesystem::file_size(std::filesystem::u8path(name), error);
  return !error && size > 0;
}

}  // namespace moxtrace::tools
