// The write step of a record: appending it to the module's stream, and what
// happens when the file does not take it whole. A record that reaches the
// file only in part is completed by appending once writing works again (when
// the stream has the file to itself and it has not grown since), every
// record lost is counted, and a lost-records record then tells the reader
// how many records are missing and why.
#ifndef MOXTRACE_TRACE_RECORDAPPEND_H_
#define MOXTRACE_TRACE_RECORDAPPEND_H_

#include <cstddef>
#include <cstdint>

#include "platform/Platform.h"
#include "trace/ModuleTable.h"
#include "trace/TraceLine.h"

namespace moxtrace::trace {

// The reason's text, the same on every platform (the POSIX wording).
const char* WriteErrorText(platform::WriteError error);

// Forms the lost-records note (trace/Notes.h) for `count` records lost
// through `error`.
void FormatLostRecordsMessage(uint32_t count, platform::WriteError error,
                              char (&message)[kMessageBufferSize]);

// Appends the lost-records record now, when records were lost since the
// last one that reached the file (a queued module's drain, once its ring is
// empty). The caller holds the log's write lock.
bool AppendLostRecordsNote(OpenLog& openLog);

// Appends the `size` bytes of one whole record to the module's stream; when
// records of this stream were lost before, the lost-records record goes
// first. True when the record reached the file whole. The caller holds the
// log's write lock.
bool AppendRecord(OpenLog& openLog, const uint8_t* bytes, std::size_t size);

// The most bytes of records a batch holds: one check of a capped log's
// size step (trace/RotationState.h), so that a batch never takes a file
// further past its cap than one record does.
inline constexpr std::size_t kMaxBatchBytes = std::size_t{64} * 1024;

// What the owner of a batch learns while it is appended, so that a kill at
// any point leaves enough to tell which of its records went out.
class BatchProgress {
 public:
  virtual ~BatchProgress() = default;
  // A write of the batch's records is about to begin; the file ends at
  // `logSize` now, so they land there or after it.
  virtual void Writing(std::uint64_t logSize) = 0;
  // The first `bytes` of the batch (whole records) are dealt with: in the
  // file, or lost and counted.
  virtual void Done(std::size_t bytes) = 0;
};

// Appends the whole records that `bytes` holds one after another (each
// framed as in the log, `size` bytes in all, at most kMaxBatchBytes) in one
// write of the system, under the caller's one hold of the log's write
// lock: one rotation check, the stream's torn record and the lost-records
// note first, as for one record. Where the cap of a capped log falls inside
// the batch, the records before it go to the file that reaches its cap and
// the rest, after the rotation, to the next. A write that the file takes
// only in part leaves its whole records in, the record it cut remembered
// and completed as a torn single record is (it is lost and counted), and
// the rest tried again for as long as each write takes something; what a
// failure leaves out is lost and counted. The records must frame (the
// caller has bounded every length). The caller holds the log's write lock.
// While the process is ending, a write that takes nothing (a thread the
// system ended holds the file's turn or its record lock) stops the batch
// instead: the records from there on are neither written nor counted, and
// false says so, so that they stay where they are for the log's next open.
bool AppendRecordBatch(OpenLog& openLog, const uint8_t* bytes, std::size_t size,
                       BatchProgress& progress);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_RECORDAPPEND_H_
