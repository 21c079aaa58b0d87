// The files after the one being decoded, read, framed and deciphered on
// the workers before their turn: a small file whole, a larger one in chunks
// of a batch, as many as there are batches for, each chunk on a worker of
// its own, so that the workers stay busy across the ends of files. Only
// regular files are read ahead, found by their path without opening
// anything else (a FIFO would block the open); what cannot be read ahead is
// opened, and any problem reported, at its turn, in order.
#ifndef MOXTRACE_TOOLS_DECODE_READAHEAD_H_
#define MOXTRACE_TOOLS_DECODE_READAHEAD_H_

#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/batch/BatchReader.h"
#include "tools/batch/RecordBatch.h"

namespace moxtrace::tools {

// Used by the decoding thread only. `names` and `pipeline` must outlive it.
class ReadAhead {
 public:
  struct File {
    std::FILE* stream = nullptr;
    // The file's first chunks, in order: chunk j holds the records that
    // start in the batchBytes() bytes from j * batchBytes() on (a small
    // file's chunk all of them). The first begins with a record; each
    // later one was framed from the first record it found.
    std::vector<batch::RecordBatch*> chunks;
    bool taken = false;     // the stream belongs to a decoder now
    bool borrowed = false;  // the stream was opened before, not here
  };

  // `opened[i]`, when not null, is file i opened already (a member of a
  // rotated log, opened by its identity): it is read, never closed, here.
  // An empty name is a file not to be read ahead.
  ReadAhead(const std::vector<std::string>& names, const std::vector<std::FILE*>& opened,
            batch::BatchPipeline& pipeline)
      : names_(names), opened_(opened), pipeline_(pipeline), files_(names.size()) {}
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts reading files from `current` on, as far as there are batches.
  void Start(std::size_t current);

  // The file `i` if it was read ahead; its stream passes to the caller.
  File* Take(std::size_t i);

  // Gives back the batches of file `i`, and closes its stream unless taken.
  void Done(std::size_t i);

 private:
  bool Eligible(const std::string& name) const;

  const std::vector<std::string>& names_;
  const std::vector<std::FILE*>& opened_;
  batch::BatchPipeline& pipeline_;
  std::vector<File> files_;
  std::size_t next_ = 0;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_READAHEAD_H_
