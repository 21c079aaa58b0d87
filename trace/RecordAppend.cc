// Appending records, counting the lost ones and saying so in the log.
#include "trace/RecordAppend.h"

#include <limits>

#include "platform/Mutex.h"
#include "trace/Coding.h"
#include "trace/Failure.h"
#include "trace/LogRecord.h"
#include "trace/Notes.h"
#include "trace/Rotation.h"
#include "trace/RotationState.h"
#include "trace/TailRepair.h"

namespace moxtrace::trace {

// A batch takes a capped file past its next check no further than one
// record does.
static_assert(kMaxBatchBytes <= kRecheckBytes);

namespace {

// The first failure of a run names its reason.
void NoteFailure(OpenLog& openLog, platform::WriteError error) {
  if (openLog.lostRecords == 0) {
    openLog.lostReason =
        error == platform::WriteError::kNone ? platform::WriteError::kShortWrite : error;
  }
}

// One record to the stream; true when all of it reached the file. A part of
// it left at the end of the file would hide every later record from a
// reader that follows the framing; the stream remembers it, so that it can
// complete it by appending once writing works again. Nothing is cut.
// The first `part` bytes of the record at `record` (of `size` bytes) are
// the last of the file: the stream remembers them as its own torn record.
void RememberTear(OpenLog& openLog, const uint8_t* record, std::size_t size,
                  std::size_t part) {
  std::uint64_t fileEnd = 0;
  if (part > 0 && openLog.stream->Size(&fileEnd) && fileEnd >= part) {
    OwnTear& tear = openLog.ownTear;
    tear.pending = true;
    tear.at = fileEnd - part;
    tear.written = static_cast<std::uint32_t>(part);
    tear.size = static_cast<std::uint32_t>(size);
    tear.fileEnd = fileEnd;
    for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
      tear.lengthField[i] = record[i];
    }
  }
}

bool AppendOrRemember(OpenLog& openLog, const uint8_t* bytes, std::size_t size,
                      platform::WaitBudget& budget) {
  const platform::WriteResult result = openLog.stream->AppendWithin(bytes, size, budget);
  if (result.written == size && result.error == platform::WriteError::kNone) {
    return true;
  }
  RememberTear(openLog, bytes, size, result.written);
  NoteFailure(openLog, result.error);
  return false;
}

// Completes the stream's own torn record and says so in a note. False while
// that cannot be written: nothing else is tried then, as it would land
// inside the torn record's claimed length.
bool CompleteOwnTornRecord(OpenLog& openLog) {
  platform::WriteError error = platform::WriteError::kNone;
  if (CompleteOwnTear(*openLog.stream, openLog.key, openLog.ownTear, &error) ==
      OwnTearResult::kFailed) {
    NoteFailure(openLog, error);
    return false;
  }
  return true;
}

void CountLostRecords(OpenLog& openLog, std::uint64_t count) {
  constexpr std::uint64_t kMost = std::numeric_limits<uint32_t>::max();
  openLog.lostRecords = static_cast<uint32_t>(
      count >= kMost - openLog.lostRecords ? kMost : openLog.lostRecords + count);
}
void CountLostRecord(OpenLog& openLog) { CountLostRecords(openLog, 1); }

// A batch's records frame one after another: the whole size of the one at
// `record`.
std::size_t RecordSizeAt(const uint8_t* record) {
  return kLengthFieldSize + DecodeFixed32(record);
}

std::uint64_t RecordsBetween(const uint8_t* bytes, std::size_t from, std::size_t to) {
  std::uint64_t count = 0;
  for (std::size_t at = from; at < to; at += RecordSizeAt(bytes + at)) {
    ++count;
  }
  return count;
}

// The end of the run of whole records from `at` that one write takes: all
// of them up to `size`, but for those that would take the file past
// `room` bytes more; always at least one record.
std::size_t RunEnd(const uint8_t* bytes, std::size_t at, std::size_t size,
                   std::uint64_t room) {
  std::size_t end = at + RecordSizeAt(bytes + at);
  while (end < size && end + RecordSizeAt(bytes + end) - at <= room) {
    end += RecordSizeAt(bytes + end);
  }
  return end;
}

// The lost-records record, stamped with the time of this moment.
bool AppendLostRecords(OpenLog& openLog, platform::WaitBudget& budget) {
  char message[kMessageBufferSize];
  FormatLostRecordsMessage(openLog.lostRecords, openLog.lostReason, message);
  uint8_t bytes[kMaxRecordSize];
  const std::size_t size = EncodeNoteRecord(message, openLog.key, bytes);
  if (!AppendOrRemember(openLog, bytes, size, budget)) {
    return false;
  }
  openLog.lostRecords = 0;
  return true;
}

}  // namespace

const char* WriteErrorText(platform::WriteError error) {
  switch (error) {
    case platform::WriteError::kNone:
      return "Success";
    case platform::WriteError::kNoSpace:
      return "No space left on device";
    case platform::WriteError::kTooLarge:
      return "File too large";
    case platform::WriteError::kIo:
      return "Input/output error";
    case platform::WriteError::kShortWrite:
      return "Short write";
    case platform::WriteError::kLockNotHad:
      return "record lock not had";
    case platform::WriteError::kQueueFull:
      return "queue full";
    case platform::WriteError::kOther:
      break;
  }
  return "Write failed";
}

void FormatLostRecordsMessage(uint32_t count, platform::WriteError error,
                              char (&message)[kMessageBufferSize]) {
  FormatLostRecordsNote(count, WriteErrorText(error), message);
}

bool AppendLostRecordsNote(OpenLog& openLog) {
  if (openLog.lostRecords == 0) {
    return true;
  }
  platform::WaitBudget budget;
  if (openLog.rotation.capBytes != 0 && !BeforeAppend(openLog, kMaxRecordSize, budget)) {
    return false;
  }
  return (!openLog.ownTear.pending || CompleteOwnTornRecord(openLog)) &&
         AppendLostRecords(openLog, budget);
}

bool AppendRecord(OpenLog& openLog, const uint8_t* bytes, std::size_t size) {
  // Whatever locks of other processes this call meets, its waits add up to
  // one bound.
  platform::WaitBudget budget;
  // A capped log may be rotated first, so that the record goes wholly into
  // one file; without a cap this costs one comparison. While no file can be
  // had at the log's path, the record is lost and counted.
  if (openLog.rotation.capBytes != 0 && !BeforeAppend(openLog, size, budget)) {
    NoteFailure(openLog, platform::WriteError::kOther);
    CountLostRecord(openLog);
    return false;
  }
  // A torn record of this stream is completed first, so that the framing is
  // whole again before anything else goes in. While the note of earlier
  // losses cannot be written, this record is not tried either: it would
  // stand in the log with no word of the gap before it.
  if ((openLog.ownTear.pending && !CompleteOwnTornRecord(openLog)) ||
      (openLog.lostRecords > 0 && !AppendLostRecords(openLog, budget)) ||
      !AppendOrRemember(openLog, bytes, size, budget)) {
    CountLostRecord(openLog);
    return RecordFailed(openLog, WriteFailureCode(openLog.lostReason));
  }
  return true;
}

bool AppendRecordBatch(OpenLog& openLog, const uint8_t* bytes, std::size_t size,
                       BatchProgress& progress) {
  std::size_t at = 0;
  while (at < size) {
    // One bound for the lock waits of each write.
    platform::WaitBudget budget;
    const std::size_t end = RunEnd(bytes, at, size, RoomBeforeCap(openLog));
    const std::size_t run = end - at;
    // The run is lost whole while no file can be had at the log's path, or
    // while the torn record or the note before it cannot be written (the
    // run would land inside the one or stand with no word of the gap).
    bool lost = openLog.rotation.capBytes != 0 && !BeforeAppend(openLog, run, budget);
    if (lost) {
      NoteFailure(openLog, platform::WriteError::kOther);
    } else {
      lost = (openLog.ownTear.pending && !CompleteOwnTornRecord(openLog)) ||
             (openLog.lostRecords > 0 && !AppendLostRecords(openLog, budget));
    }
    if (lost && platform::ProcessEnding()) {
      return false;
    }
    if (lost) {
      CountLostRecords(openLog, RecordsBetween(bytes, at, end));
      RecordFailed(openLog, WriteFailureCode(openLog.lostReason));
      progress.Done(end);
      at = end;
      continue;
    }
    std::uint64_t logSize = 0;
    progress.Writing(openLog.stream->Size(&logSize) ? logSize : 0);
    const platform::WriteResult result =
        openLog.stream->AppendWithin(bytes + at, run, budget);
    if (result.written == run && result.error == platform::WriteError::kNone) {
      progress.Done(end);
      at = end;
      continue;
    }
    if (result.written == 0 && platform::ProcessEnding()) {
      return false;
    }
    // Cut short: the whole records are in the file, the one the write cut
    // is the stream's torn record (completed before anything else goes in,
    // and lost), and the rest of the run is tried again as long as each try
    // takes something, so that a disk that frees space loses no more than
    // one record at a time would.
    NoteFailure(openLog, result.error);
    RecordFailed(openLog, WriteFailureCode(openLog.lostReason));
    const std::size_t taken = at + result.written;
    std::size_t next = at;
    while (next < end && next + RecordSizeAt(bytes + next) <= taken) {
      next += RecordSizeAt(bytes + next);
    }
    if (next < taken) {
      const std::size_t cut = RecordSizeAt(bytes + next);
      RememberTear(openLog, bytes + next, cut, taken - next);
      CountLostRecord(openLog);
      next += cut;
    }
    if (result.written == 0) {
      CountLostRecords(openLog, RecordsBetween(bytes, next, end));
      next = end;
    }
    progress.Done(next);
    at = next;
  }
  return true;
}

}  // namespace moxtrace::trace
