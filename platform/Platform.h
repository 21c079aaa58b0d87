// The operating-system services that the trace log and the report use. This
// folder is the only place that knows the operating system: one
// implementation per platform, picked by CMake. Everything here returns plain
// data and reports failure by value; nothing throws.
#ifndef MOXTRACE_PLATFORM_PLATFORM_H_
#define MOXTRACE_PLATFORM_PLATFORM_H_

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/FileIdentity.h"
#include "platform/LockWaits.h"

namespace moxtrace::platform {

// The longest path the library takes, in bytes of its UTF-8 form: the
// longest path Windows has (in UTF-16 units). A path is used whole or not
// at all, never cut, since a cut one names another file: longer paths are
// refused, and a system that takes less refuses the open itself. Paths are
// UTF-8 on every platform; on Windows they reach the system through its
// wide functions.
inline constexpr std::size_t kMaxPath = 32767;
// The executable's path, and a log's path with its rotated names.
inline constexpr std::size_t kMaxExecutablePath = kMaxPath;
inline constexpr std::size_t kMaxLogPath = kMaxPath;
// The longest profile value other than a path, as a buffer of 256 gives.
inline constexpr std::size_t kMaxProfileValue = 255;

struct LocalTime {
  int hour = 0;  // 0 to 23
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

// The separator that ends a directory in a path: '\\' on Windows, '/' else.
char PathSeparator();

// The full path of the running executable. Empty when it cannot be had or is
// longer than kMaxExecutablePath characters: a cut path would name another
// directory.
std::string ExecutablePath();

// The largest configuration file that is read; a larger one is refused.
inline constexpr std::uint64_t kMaxProfileFileSize = 1u << 20;

// A configuration file, checked once when it is opened: the values of one
// OpenMoxLogFile come from one look at the file.
class ProfileFile {
 public:
  virtual ~ProfileFile() = default;
  // The value of `key` in `section`, read as the private-profile functions
  // of Win32 do, cut to kMaxProfileValue characters; empty when the section
  // or key is missing.
  virtual std::string String(const char* section, const char* key) const = 0;
  // A value that names a path or a part of one, read whole; empty when the
  // section or key is missing or the value is longer than kMaxPath.
  virtual std::string Path(const char* section, const char* key) const = 0;
  // The integer the way GetPrivateProfileIntA reads it; `fallback` when the
  // key is missing or its value empty.
  virtual int Int(const char* section, const char* key, int fallback) const = 0;
};

// The configuration file at `path`; one that starts with a byte order mark
// (UTF-8 or UTF-16) is read as Unicode by the library's own parser
// (platform/ProfileParser.h) on every platform; on Windows one without is
// read by the system's profile functions, in the system's code page.
// nullptr unless it is a regular file of
// at most kMaxProfileFileSize bytes that can be read. Never blocks: a FIFO,
// a device or a directory at the path is refused without reading it.
std::unique_ptr<ProfileFile> OpenProfileFile(const std::string& path);

// One value of the file at `path` (opened as OpenProfileFile does); empty
// when the file is refused or the section or key is missing.
std::string ReadProfileString(const char* section, const char* key,
                              const std::string& file);

// One integer of the file at `path`; `fallback` when the file is refused or
// the key is missing or its value empty.
int ReadProfileInt(const char* section, const char* key, int fallback,
                   const std::string& file);

// Creates one directory level; its parent must exist. Failure (for instance
// because it exists) is ignored, as the caller has no use for it.
void MakeDirectory(const std::string& path);

// The local time of day, from the system clock or the environment's
// (platform/Environment.h).
LocalTime CurrentLocalTime();

// The 32-bit millisecond tick counter, from the same source; it wraps about
// every 49.7 days.
uint32_t TickCount();

// Why a write of a log file failed, in the same terms on every platform.
enum class WriteError {
  kNone,
  kNoSpace,     // the disk or the quota is full
  kTooLarge,    // the file reached the largest size allowed (RLIMIT_FSIZE)
  kIo,          // the device reported an error
  kShortWrite,  // the system took fewer bytes than given and named no error
  kLockNotHad,  // the record's lock was not had within the bound: not written
  kQueueFull,   // a queued module's ring had no room: never reached a write
  kOther,
};

// What a write did: how many bytes reached the file, and the error that
// stopped it (kNone when all of them did).
struct WriteResult {
  std::size_t written = 0;
  WriteError error = WriteError::kNone;
};

// A log file opened for appending in binary mode and for reading its tail,
// created when missing and not inherited by child processes. While it is
// open it holds a shared advisory lock on the file, so that a stream can
// tell whether it is the file's only one. The lock is waited for as the
// file's rule and the call's budget allow (platform/LockWaits.h); a stream
// that has not got it tries again, without waiting, before each append. A
// file that may be written but not read is opened for appending only: that
// stream never locks, and never gets the exclusive lock. The streams of one
// process that have the same file open take turns to append
// (platform/FileShare.h).
class AppendFile {
 public:
  virtual ~AppendFile() = default;
  // Appends n bytes in one write of the operating system, so that a crash or
  // a second appender on the same file never splits them. A write that the
  // system takes only in part is continued; the result tells how far it got.
  // Where the system's append is not one indivisible step (Windows, as Wine
  // runs it), the bytes are written only under the per-record lock, waited
  // for as its rule and `budget` allow; a lock not had writes nothing and
  // gives WriteError::kLockNotHad. With a host's file size limit in force,
  // the write raises no signal that could end the host (Linux: SIGXFSZ).
  virtual WriteResult AppendWithin(const void* data, std::size_t n,
                                   WaitBudget& budget) = 0;
  // The same, with a budget of its own.
  WriteResult Append(const void* data, std::size_t n) {
    WaitBudget budget;
    return AppendWithin(data, n, budget);
  }

  // Takes the file's lock exclusively if that is granted at once, which is
  // only when no other stream, in this process or any other, has the file
  // open. Then, until ReleaseExclusive, nobody else appends to it: the
  // stream also holds the turn of its process's streams of the file (it
  // waits for an append of theirs to end), and its own appends meanwhile
  // take no turn. Never called inside an append of the same file.
  virtual bool TryLockExclusive() = 0;
  // Goes back from the exclusive lock to the shared one.
  virtual void ReleaseExclusive() = 0;
  // The file's size in bytes; false when it cannot be had.
  virtual bool Size(std::uint64_t* size) = 0;
  // Reads exactly n bytes at `offset`; false when fewer can be read.
  virtual bool ReadAt(std::uint64_t offset, void* buffer, std::size_t n) = 0;
  // There is no way to cut or overwrite: a log only ever grows.

  // The file this stream has open, as it was when the stream opened it.
  virtual FileIdentity Identity() const = 0;
  // Takes the file's rotation lock: a lock of its own (one byte beyond any
  // log's end), apart from the shared lock that every stream holds and the
  // exclusive one of a mend, so that streams of this and other processes
  // rotate a file once. Waited for as the rotation lock's rule and `budget`
  // allow; false when it is not had (another stream rotating, a reader's
  // lock on the byte or on the whole file, a stopped process).
  virtual bool LockRotation(WaitBudget& budget) = 0;
  // False for a stream that takes no part in the locks (a write-only log,
  // a file system without locks): it never mends and never rotates.
  virtual bool CanLock() const = 0;
  virtual void ReleaseRotation() = 0;
};

// nullptr when the file cannot be opened or is not a regular file (a FIFO,
// a device or a directory at the path is refused without blocking).
// kExisting opens only a file that is there already: a stream that follows a
// rotation never creates the new file, which begins with its rotation record.
// The wait for the shared lock takes from `budget`, or from one of its own.
enum class AppendOpen { kCreate, kExisting };
std::unique_ptr<AppendFile> OpenAppendFile(const std::string& path,
                                           AppendOpen open = AppendOpen::kCreate,
                                           WaitBudget* budget = nullptr);

// Waits about a millisecond (on Windows up to a timer period), for the
// bounded waits of the trace log.
void PauseBriefly();

// Microseconds of a monotonic clock, for the bounds of such waits; no test
// clock stands in for it.
std::uint64_t MonotonicMicroseconds();

// The identity of the file at `path`; false when nothing is there or it
// cannot be had. Opens nothing that could stand in the way of a rename.
bool PathIdentity(const std::string& path, FileIdentity* id);

// True when something (a file, a directory) is at `path`.
bool PathExists(const std::string& path);

// The longest name of one file or folder that file systems take: 255 bytes
// of UTF-8 on Linux, 255 UTF-16 units on Windows.
inline constexpr std::size_t kMaxNameLength = 255;

// True when no file could ever be at `path`: it is longer than kMaxPath, or
// its last part is longer than kMaxNameLength. A file that the library
// would make there is refused before anything moves.
bool PathTooLong(const std::string& path);

// What a rename of a log file found.
enum class RenameResult {
  kDone,
  kMissing,   // nothing at the source path
  kBusy,      // refused for now (a handle without share-delete, a busy file)
  kNoAccess,  // refused for good: no permission, a read-only file system
  kInTheWay,  // refused for good: a directory, or no directory, in the way
  kTooLong,   // the name is longer than a path may be
  kFailed,    // refused for another reason
};

// Renames `from` to `to`, replacing a file at `to` (which is then removed:
// the one removal the library makes, of the oldest rotated log).
RenameResult RenameReplacing(const std::string& from, const std::string& to);

// Renames `from` to `to` only when nothing is at `to` (kInTheWay when
// something is), in one step: nothing else can come in between.
RenameResult RenameNoReplace(const std::string& from, const std::string& to);

// Removes the file (or the symbolic link, never what it names) at `path`;
// false when nothing was removed. Used only for rotated logs beyond the
// kept count, oldest first, and for a new log file that a rotation could not
// put in place.
bool RemoveFile(const std::string& path);

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_PLATFORM_H_
