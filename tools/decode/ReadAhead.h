// The files after the one being decoded, each read, framed and deciphered
// on a worker before its turn: a small file whole, a larger one's first
// batch, so that the workers stay busy across the ends of files. Only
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
    batch::RecordBatch* batch = nullptr;
    bool taken = false;  // the stream belongs to a decoder now
  };

  ReadAhead(const std::vector<std::string>& names, batch::BatchPipeline& pipeline)
      : names_(names), pipeline_(pipeline), files_(names.size()) {}
  ~ReadAhead();
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // Starts reading files from `current` on, as far as there are batches.
  void Start(std::size_t current);

  // The file `i` if it was read ahead; its stream passes to the caller.
  File* Take(std::size_t i);

  // Gives back the batch of file `i`, and closes its stream unless taken.
  void Done(std::size_t i);

 private:
  bool Eligible(const std::string& name) const;

  const std::vector<std::string>& names_;
  batch::BatchPipeline& pipeline_;
  std::vector<File> files_;
  std::size_t next_ = 0;
};

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_READAHEAD_H_
