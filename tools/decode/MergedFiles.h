// `moxlog decode --merge`: the records of several logs interleaved by time,
// each plain line prefixed with its log's base name. One stream of chunks
// per file, deciphered on the pool (MergeStream; memory: a few chunks per
// file), the files ordered by (day, time of day), a file's records in
// their order.
#ifndef MOXTRACE_TOOLS_DECODE_MERGEDFILES_H_
#define MOXTRACE_TOOLS_DECODE_MERGEDFILES_H_

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "tools/batch/RecordBatch.h"
#include "tools/decode/DecodeOptions.h"
#include "tools/decode/Diagnostics.h"
#include "tools/parallel/WorkerPool.h"

namespace moxtrace::tools {

// The day of each record: from the open note before it; before the first
// note (or without one) counted back from the file's modification time,
// which dates its last record, or forward from the note. A time of day
// that goes back by more than an hour (kDayTurnMilliseconds) starts the
// next day.

// Writes the merged records of options.files to `out`, messages through
// `diagnostics`; returns the ExitStatus.
// `settings` are the decode's (the cipher and the key), `pool` its workers.
int DecodeMerged(const DecodeOptions& options, const batch::BatchSettings& settings,
                 parallel::WorkerPool& pool, Diagnostics& diagnostics, std::FILE* out);

}  // namespace moxtrace::tools

#endif  // MOXTRACE_TOOLS_DECODE_MERGEDFILES_H_
