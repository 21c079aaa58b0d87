// Rotation of a capped log: when the file reaches its cap, NAME becomes
// NAME.1 (NAME.1 becomes NAME.2, and so on; the oldest beyond the kept count
// is removed, the one removal the library makes) and a new NAME begins with
// a rotation record of the library's own, its first record, which numbers
// the rotation on from the file before. The streams of this and other
// processes that share the file rotate it once: the rotation lock byte
// (platform/Platform.h) lets one stream rotate, and every stream re-checks
// its file's size and identity every kRecheckBytes it appends, every
// kRecheckMs, and before each append once it is within kRecheckBytes of the
// cap; a stream whose file was rotated away opens the file at the path. A
// rotation whose lock is not had within the wait rule (platform/LockWaits.h:
// a reader's lock on the byte or the whole file, a stopped process) is put
// off to the next check, which then comes every kRecheckBytes or kRecheckMs
// again, and said so once per kPutOffNoteMs; the file grows past its cap
// meanwhile.
//
// A file thus goes past its cap by at most what the streams sharing it
// append between two checks (one step, kRecheckBytes, each) and one record,
// and a module's disk use is at most (cap + streams x step) x (kept + 1),
// kept being the largest count of the streams sharing it, while no rotation
// is put off; a file a put-off takes past that holds the put-off note.
#ifndef MOXTRACE_TRACE_ROTATION_H_
#define MOXTRACE_TRACE_ROTATION_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/LockWaits.h"
#include "platform/Platform.h"
#include "trace/LogKey.h"
#include "trace/LogRecord.h"
#include "trace/RotationPolicy.h"
#include "trace/RotationState.h"

namespace moxtrace::trace {

struct OpenLog;

// The path of the rotated file `n` (1 to 9): "<path>.<n>".
std::string RotatedPath(const std::string& path, int n);

// Opens (or creates) the log file at `path` for a module being opened. When
// nothing is at the path but the new file of a rotation is ready under
// "<path>.0" (the rotation is between its last two renames, or was killed
// there), that file is put at the path first, so that its rotation record
// stays the first record of the file.
std::unique_ptr<platform::AppendFile> OpenLogFile(const std::string& path);

// Completes the torn tails of the rotated files NAME.1 to NAME.9 of the log
// at `path` that are there, each only when its exclusive lock is granted at
// once (platform/Platform.h: no other stream has it open, so none can be in
// the middle of the record that looks torn), with the same proof and note
// as the mend of NAME (trace/TailRepair.h). Called when a capped module is
// opened, so that every rotated file comes to frame to its end.
void MendRotatedTails(const std::string& path, const LogKey& key);

// Called before a record of `size` bytes is appended to a capped module:
// counts, and when a check is due looks at the file, follows a rotation
// made by another stream and rotates the file when the record would take it
// past its cap. True when the record may be appended to the module's stream
// afterwards; false while no file can be had at the path after the stream's
// file was rotated away (a directory made there, no permission), so that
// the moved file stays within the bound: the record is then lost, and
// counted. Its lock waits take from the call's `budget`. Called from the
// module's one writing thread.
bool BeforeAppend(OpenLog& openLog, std::size_t size, platform::WaitBudget& budget);

// How many more bytes a capped module's stream may append before its file
// reaches its cap, as its counts since the last check tell (no system
// call): where a batch of records is cut, so that the rotation falls
// between the right two of them. 0 before the first check; the largest
// value while no rotation can follow (no cap, rotation stopped, put off, or
// records refused).
std::uint64_t RoomBeforeCap(const OpenLog& openLog);

}  // namespace moxtrace::trace

#endif  // MOXTRACE_TRACE_ROTATION_H_
