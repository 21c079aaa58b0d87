// Appending records, counting the lost ones and saying so in the log.
#include "trace/RecordAppend.h"

#include <limits>

#include "trace/Failure.h"
#include "trace/LogRecord.h"
#include "trace/Notes.h"
#include "trace/Rotation.h"
#include "trace/TailRepair.h"

namespace moxtrace::trace {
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
bool AppendOrRemember(OpenLog& openLog, const uint8_t* bytes, std::size_t size,
                      platform::WaitBudget& budget) {
  const platform::WriteResult result = openLog.stream->AppendWithin(bytes, size, budget);
  if (result.written == size && result.error == platform::WriteError::kNone) {
    return true;
  }
  std::uint64_t fileEnd = 0;
  if (result.written > 0 && openLog.stream->Size(&fileEnd) && fileEnd >= result.written) {
    OwnTear& tear = openLog.ownTear;
    tear.pending = true;
    tear.at = fileEnd - result.written;
    tear.written = static_cast<std::uint32_t>(result.written);
    tear.size = static_cast<std::uint32_t>(size);
    tear.fileEnd = fileEnd;
    for (std::size_t i = 0; i < kLengthFieldSize; ++i) {
      tear.lengthField[i] = bytes[i];
    }
  }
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

void CountLostRecord(OpenLog& openLog) {
  if (openLog.lostRecords < std::numeric_limits<uint32_t>::max()) {
    ++openLog.lostRecords;
  }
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

}  // namespace moxtrace::trace
