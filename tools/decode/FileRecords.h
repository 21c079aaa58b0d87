// The records of one input stream as one record source: the batches as
// long as records frame and decipher, the scanner from the first that does
// not, and back to batches once past the damage (a regular file only; a
// pipe stays with the scanner, which holds bytes of it that batches cannot
// see; so does a file after --strict damage or a read error). This is the
// one place that switches between the two readers.
#ifndef MOXTRACE_TOOLS_DECODE_FILERECORDS_H_
#define MOXTRACE_TOOLS_DECODE_FILERECORDS_H_

#include <cstdint>
#include <cstdio>
#include <optional>
#include <vector>

#include "tools/batch/BatchReader.h"
#include "tools/batch/RecordBatch.h"
#include "tools/frame/RecordSource.h"
#include "tools/key/KeySource.h"

namespace moxtrace::tools {

// Used by the decoding thread only; `file`, `source` and `pipeline` outlive it.
class FileRecords final : public RecordSource {
 public:
  // `mayGrow`: a record cut off at the end is left to the scanner, which
  // tells a record still being written from a torn one.
  FileRecords(std::FILE* file, const batch::BatchSource& source,
              batch::BatchPipeline& pipeline, const LogKey& key, bool strict,
              bool mayGrow)
      : file_(file),
        source_(source),
        pipeline_(pipeline),
        key_(key),
        strict_(strict),
        mayGrow_(mayGrow) {}

  // Reading starts (again) at the file's start, in batches.
  void Start();

  // Takes up a file whose first chunks (`chunks`, in order) were read,
  // framed and deciphered ahead of its turn: tells their output, each chunk
  // checked, as the batches check theirs, to begin where the one before
  // ended (and framed and deciphered again here if not); then goes on in
  // batches from where the good records end, or, where they end in damage
  // or a record cut off, lets the scanner take up there.
  void StartReadAhead(const std::vector<batch::RecordBatch*>& chunks,
                      RecordEvents& events);

  SourceStop Read(bool final, RecordEvents& events) override;

  // Reads what is left to the end, the file known not to grow any more.
  void ReadToTheEnd(RecordEvents& events);

  // Closes a damaged stretch still open.
  void EndDamage(RecordEvents& events);

  uint64_t recordsRead() const override;
  uint64_t bytesRead() const override;

 private:
  void ScanFrom(uint64_t at, std::string_view pending, RecordEvents& events);
  void BatchesFrom(uint64_t at);
  RecordSource* current();
  const RecordSource* current() const;

  std::FILE* file_;
  batch::BatchSource source_;
  batch::BatchPipeline& pipeline_;
  LogKey key_;
  bool strict_;
  bool mayGrow_;
  bool atOffsets_ = false;  // batches read the file at offsets
  // One of the two reads the file at a time.
  std::optional<batch::BatchReader> batches_;
  std::optional<ScannedRecords> scanner_;
  uint64_t recordsBefore_ = 0;  // by the readers before the current one
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_FILERECORDS_H_
