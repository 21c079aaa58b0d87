// Appending records, counting the lost ones and saying so in the log.
#include "trace/RecordAppend.h"

#include <cstdio>
#include <limits>

#include "trace/LogRecord.h"
#include "trace/TailRepair.h"

namespace moxtrace::trace {
namespace {

// One record to the stream; true when all of it reached the file. A part of
// it left at the end of the file would hide every later record from a
// reader that follows the framing, so it is cut off again; when another
// stream has the file open the cut is not safe and the part stays.
bool AppendOrCutBack(ModuleRecord& record, const uint8_t* bytes, std::size_t size) {
  const platform::WriteResult result = record.stream->Append(bytes, size);
  if (result.written == size && result.error == platform::WriteError::kNone) {
    return true;
  }
  if (result.written > 0) {
    RepairTornTail(*record.stream, record.key);
  }
  if (record.lostRecords == 0) {
    // The first failure of a run names its reason.
    record.lostReason = result.error == platform::WriteError::kNone
                            ? platform::WriteError::kShortWrite
                            : result.error;
  }
  return false;
}

void CountLostRecord(ModuleRecord& record) {
  if (record.lostRecords < std::numeric_limits<uint32_t>::max()) {
    ++record.lostRecords;
  }
}

// The lost-records record, stamped with the time of this moment.
bool AppendLostRecords(ModuleRecord& record) {
  char message[kMessageBufferSize];
  FormatLostRecordsMessage(record.lostRecords, record.lostReason, message);
  char line[kMaxTraceLine + 1];
  const std::size_t length = FormatTraceLine(platform::CurrentLocalTime(), message, line);
  uint8_t bytes[kMaxRecordSize];
  const std::size_t size = EncodeRecord(line, length, record.key, bytes);
  if (!AppendOrCutBack(record, bytes, size)) {
    return false;
  }
  record.lostRecords = 0;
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
    case platform::WriteError::kOther:
      break;
  }
  return "Write failed";
}

void FormatLostRecordsMessage(uint32_t count, platform::WriteError error,
                              char (&message)[kMessageBufferSize]) {
  (void)std::snprintf(message, sizeof message, "%s%lu records lost: %s",
                      kLostRecordsPrefix, static_cast<unsigned long>(count),
                      WriteErrorText(error));
}

bool AppendRecord(ModuleRecord& record, const uint8_t* bytes, std::size_t size) {
  // While the note of earlier losses cannot be written, this record is not
  // tried either: it would stand in the log with no word of the gap before it.
  if ((record.lostRecords > 0 && !AppendLostRecords(record)) ||
      !AppendOrCutBack(record, bytes, size)) {
    CountLostRecord(record);
    return false;
  }
  return true;
}

}  // namespace moxtrace::trace
