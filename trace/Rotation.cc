// Rotating a capped log, and following a rotation that another stream made.
#include "trace/Rotation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>
#include <utility>

#include "platform/Platform.h"
#include "trace/ModuleTable.h"
#include "trace/Notes.h"
#include "trace/TraceLine.h"

namespace moxtrace::trace {
namespace {

// A record of the library's own, straight to `file`: nothing of the lost-
// records bookkeeping, which belongs to the host's records. Its lock waits
// take from the call's `budget`.
void AppendNote(platform::AppendFile& file, const LogKey& key, const char* message,
                platform::WaitBudget& budget) {
  uint8_t bytes[kMaxRecordSize];
  const std::size_t size = EncodeNoteRecord(message, key, bytes);
  (void)file.AppendWithin(bytes, size, budget);
}

const char* StopReason(platform::RenameResult result) {
  switch (result) {
    case platform::RenameResult::kNoAccess:
      return "permission denied";
    case platform::RenameResult::kInTheWay:
      return "a directory is in the way";
    case platform::RenameResult::kTooLong:
      return "path too long";
    default:
      return "rename refused";
  }
}

// Rotation refused for good: logging to the current file goes on, and one
// record of this stream says why it no longer rotates.
void Stop(OpenLog& openLog, const char* reason, platform::WaitBudget& budget) {
  openLog.rotationState.stopped = true;
  char message[kMessageBufferSize];
  FormatRotationStoppedNote(reason, message);
  AppendNote(*openLog.stream, openLog.key, message, budget);
}

// A rotation that cannot be made for now (the new file cannot be created
// or its record not written: no file handle left, a full disk; its lock not
// had within the wait rule: a reader's lock on the rotation byte or over the
// whole file, a stopped process) is tried again at the next check; the file
// meanwhile grows past its cap, and a record of this stream says so in it,
// once per kPutOffNoteMs until the stream has another file (its own
// rotation, or one it follows), so that every file a put-off takes past the
// bound says so itself.
void PutOff(OpenLog& openLog, const char* reason, platform::WaitBudget& budget) {
  RotationState& state = openLog.rotationState;
  state.putOff = true;
  const std::uint32_t now = platform::TickCount();
  if (!state.putOffNoted || now - state.putOffNotedAt >= kPutOffNoteMs) {
    state.putOffNoted = true;
    state.putOffNotedAt = now;
    char message[kMessageBufferSize];
    FormatRotationPutOffNote(reason, message);
    AppendNote(*openLog.stream, openLog.key, message, budget);
  }
}

// No file can be had at the path (a directory made there, a file that may
// not be opened): the stream's file has been moved away and is past its
// cap, so records are refused until a look finds a file at the path again.
// The first refusal of a stretch says why, in the file the stream has.
void Block(OpenLog& openLog, const char* reason, platform::WaitBudget& budget) {
  RotationState& state = openLog.rotationState;
  if (!state.blocked) {
    state.blocked = true;
    char message[kMessageBufferSize];
    FormatRotationStoppedNote(reason, message);
    AppendNote(*openLog.stream, openLog.key, message, budget);
  }
}

// The sequence of the rotation that began the file, 0 when none did (the
// log's first file, or one begun under another key). Files written before
// the rotation record was always first may have records of other streams
// before it, so the first few records are looked at.
std::uint64_t SequenceOfFile(platform::AppendFile& file, const LogKey& key) {
  constexpr std::size_t kLookedAt = 4 * kMaxRecordSize;
  std::uint64_t size = 0;
  if (!file.Size(&size) || size < kLengthFieldSize) {
    return 0;
  }
  std::unique_ptr<char[]> bytes(new (std::nothrow) char[kLookedAt]);
  const std::size_t have =
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kLookedAt));
  if (!bytes || !file.ReadAt(0, bytes.get(), have)) {
    return 0;
  }
  const std::string_view head(bytes.get(), have);
  std::string line;
  for (std::size_t at = 0, next = 0;
       ReadRecord(head, at, key, &line, &next) == RecordStatus::kOk; at = next) {
    if (const std::uint64_t sequence = RotationSequenceOf(line); sequence != 0) {
      return sequence;
    }
  }
  return 0;
}

// The sequence that the file at place `from` of the set (0: NAME, n:
// NAME.<n>) stands for: that of the first file from there on, towards the
// oldest, that names one, counted on by each file there is in between (a
// file begun without its record, after a kill, still counts as a rotation).
// `name` is the stream on NAME when place 0 is asked for. 0 when no file
// names one: the log has not been rotated, or its numbered files are gone.
std::uint64_t SequenceOfSet(const std::string& path, const LogKey& key, int from,
                            platform::AppendFile* name, platform::WaitBudget& budget) {
  std::uint64_t filesBetween = 0;
  for (int n = from; n <= kMaxKeep; ++n) {
    std::uint64_t sequence = 0;
    if (n == 0) {
      if (name == nullptr) {
        continue;
      }
      sequence = SequenceOfFile(*name, key);
    } else {
      const std::unique_ptr<platform::AppendFile> file =
          platform::PathExists(RotatedPath(path, n))
              ? platform::OpenAppendFile(RotatedPath(path, n),
                                         platform::AppendOpen::kExisting, &budget)
              : nullptr;
      if (!file) {
        continue;
      }
      sequence = SequenceOfFile(*file, key);
    }
    if (sequence != 0) {
      return sequence + filesBetween;
    }
    ++filesBetween;
  }
  return 0;
}

// The new file of a rotation, made under a name of its own ("<path>.0",
// which is no member of the set) and begun with its rotation record, so
// that the record is the first of the file whoever opens it once it is at
// the path. nullptr when it cannot be made or the record does not go in.
std::unique_ptr<platform::AppendFile> PrepareNewFile(const std::string& path,
                                                     const LogKey& key,
                                                     std::uint64_t sequence,
                                                     platform::WaitBudget& budget) {
  const std::string newPath = RotatedPath(path, 0);
  // What a rotation killed before its last step left there.
  (void)platform::RemoveFile(newPath);
  std::unique_ptr<platform::AppendFile> fresh =
      platform::OpenAppendFile(newPath, platform::AppendOpen::kCreate, &budget);
  if (!fresh) {
    return nullptr;
  }
  char message[kMessageBufferSize];
  FormatRotationNote(sequence, message);
  uint8_t bytes[kMaxRecordSize];
  const std::size_t size = EncodeNoteRecord(message, key, bytes);
  const platform::WriteResult result = fresh->AppendWithin(bytes, size, budget);
  if (result.written != size || result.error != platform::WriteError::kNone) {
    fresh.reset();
    (void)platform::RemoveFile(newPath);
    return nullptr;
  }
  return fresh;
}

// Puts the prepared file at the path, where nothing may be. Should a file
// be there after all (another process's first open made it in between), the
// prepared one goes and the stream opens that file.
// nullptr, with the reason in `*placed`, when no file can be had there.
std::unique_ptr<platform::AppendFile> PlaceNewFile(
    const std::string& path, std::unique_ptr<platform::AppendFile> fresh,
    platform::RenameResult* placed, platform::WaitBudget& budget) {
  const std::string newPath = RotatedPath(path, 0);
  *placed = platform::RenameNoReplace(newPath, path);
  if (*placed == platform::RenameResult::kDone) {
    return fresh;
  }
  // Closed first: Windows keeps the name of a file deleted while open.
  fresh.reset();
  (void)platform::RemoveFile(newPath);
  // The file there was begun by another (a module opened between this
  // rotation's last two renames creates it) and may hold records already:
  // the rotation record is never appended after them. The file counts as a
  // rotation without its record, so the numbering still carries on.
  return platform::OpenAppendFile(path, platform::AppendOpen::kExisting, &budget);
}

// Puts the new file of a rotation that stopped between its last two renames
// (killed there, or not at its last rename yet) at the path, where nothing
// is: it begins with its rotation record. Only a regular file is put in
// place, and only the one opened: should the name have been made anew in
// between, the file at the path is not that one and is opened as it is.
// nullptr when nothing is ready under "<path>.0" or nothing can be opened.
std::unique_ptr<platform::AppendFile> PlaceReadyFile(const std::string& path,
                                                     platform::WaitBudget* budget) {
  const std::string newPath = RotatedPath(path, 0);
  if (platform::PathExists(path) || !platform::PathExists(newPath)) {
    return nullptr;
  }
  std::unique_ptr<platform::AppendFile> made =
      platform::OpenAppendFile(newPath, platform::AppendOpen::kExisting, budget);
  if (!made) {
    return nullptr;
  }
  // Whoever places it first, a rotation or this, the file is the same.
  (void)platform::RenameNoReplace(newPath, path);
  platform::FileIdentity atPath;
  if (platform::PathIdentity(path, &atPath) && atPath == made->Identity()) {
    return made;
  }
  made.reset();
  return platform::PathExists(path)
             ? platform::OpenAppendFile(path, platform::AppendOpen::kExisting, budget)
             : nullptr;
}

// Moves NAME.<n-1> to NAME.<n> down to NAME to NAME.1, under the rotation
// lock. The rotated files beyond this stream's kept count (left by a stream
// that keeps more) go first, the oldest first, so that whatever the kept
// counts of the streams sharing the log, and wherever a kill stops this,
// what stays is one unbroken stretch of the history ending with the newest
// record. Only the files up to the first free place then move, so that a
// rotation refused part-way and tried again never moves (or removes) more
// than one rotation does; the oldest kept is replaced only when every place
// is taken.
platform::RenameResult MoveFilesUp(const std::string& path, int keep) {
  for (int n = kMaxKeep; n > keep; --n) {
    const std::string older = RotatedPath(path, n);
    if (platform::PathExists(older) && !platform::RemoveFile(older)) {
      // Left in place, it would stand beyond a gap.
      return platform::PathExists(older) ? platform::RenameResult::kNoAccess
                                         : platform::RenameResult::kDone;
    }
  }
  int free = 1;
  while (free < keep && platform::PathExists(RotatedPath(path, free))) {
    ++free;
  }
  for (int n = free; n > 1; --n) {
    const platform::RenameResult moved =
        platform::RenameReplacing(RotatedPath(path, n - 1), RotatedPath(path, n));
    if (moved != platform::RenameResult::kDone &&
        moved != platform::RenameResult::kMissing) {
      return moved;
    }
  }
  return platform::RenameReplacing(path, RotatedPath(path, 1));
}

// Opens the file at the path in place of the stream's, once another stream
// has rotated the stream's file away; false when no file is there yet.
bool OpenMovedPath(OpenLog& openLog, platform::WaitBudget& budget) {
  platform::FileIdentity atPath;
  if (!platform::PathIdentity(openLog.path, &atPath) ||
      atPath == openLog.stream->Identity()) {
    return false;
  }
  if (std::unique_ptr<platform::AppendFile> fresh = platform::OpenAppendFile(
          openLog.path, platform::AppendOpen::kExisting, &budget)) {
    openLog.stream = std::move(fresh);
    openLog.rotationState.putOff = false;
    openLog.rotationState.putOffNoted = false;
  }
  return true;
}

// A stream's file is no longer at the path. Opens the file that is there
// now, at once: every record appended to the old file from now on would
// take it further past its cap. A stream never creates the new file of
// another's rotation (it begins with its rotation record): with nothing at
// the path while a rotation holds the lock, it waits for the new file as
// when it finds the lock taken at its own rotation. With nothing there and
// the lock free (a rotation killed between its last rename and its new
// file, the file removed by hand), it makes the new file itself. False when
// records must be refused: something that is no file this stream can open
// stands at the path.
bool FollowPath(OpenLog& openLog, platform::WaitBudget& budget) {
  RotationState& state = openLog.rotationState;
  platform::FileIdentity atPath;
  if (platform::PathIdentity(openLog.path, &atPath) &&
      atPath == openLog.stream->Identity()) {
    state.blocked = false;
    return true;
  }
  std::unique_ptr<platform::AppendFile> fresh =
      platform::OpenAppendFile(openLog.path, platform::AppendOpen::kExisting, &budget);
  if (!fresh && !platform::PathExists(openLog.path)) {
    platform::AppendFile& old = *openLog.stream;
    if (!old.CanLock()) {
      return !state.blocked;
    }
    // The lock is that of the file a rotation has just moved to NAME.1: the
    // stream's own file may be an older one (it has not followed the last
    // rotation yet), whose lock no rotation holds now, and a new file made
    // under it would go in the way of the rotation under way.
    const std::unique_ptr<platform::AppendFile> moved = platform::OpenAppendFile(
        RotatedPath(openLog.path, 1), platform::AppendOpen::kExisting, &budget);
    platform::AppendFile& locked = moved ? *moved : old;
    // A rotating stream holds the lock until its new file is at the path,
    // and is waited for as every lock of another process is; a lock held
    // longer (a reader's, a stopped process's) leaves this stream in its
    // file until a later look.
    if (!locked.LockRotation(budget)) {
      OpenMovedPath(openLog, budget);
      return !state.blocked;
    }
    // Looked at again under the lock: another stream of this file may have
    // made the new file meanwhile.
    if (platform::PathExists(openLog.path)) {
      fresh = platform::OpenAppendFile(openLog.path, platform::AppendOpen::kExisting,
                                       &budget);
    } else if (fresh = PlaceReadyFile(openLog.path, &budget); !fresh) {
      const std::uint64_t sequence =
          std::max(SequenceOfFile(old, openLog.key),
                   SequenceOfSet(openLog.path, openLog.key, 1, nullptr, budget)) +
          1;
      platform::RenameResult placed = platform::RenameResult::kFailed;
      if (std::unique_ptr<platform::AppendFile> made =
              PrepareNewFile(openLog.path, openLog.key, sequence, budget)) {
        fresh = PlaceNewFile(openLog.path, std::move(made), &placed, budget);
      }
    }
    locked.ReleaseRotation();
  }
  if (!fresh) {
    Block(openLog, "no file can be opened at the log's path", budget);
    return false;
  }
  openLog.stream = std::move(fresh);
  state.blocked = false;
  state.putOff = false;
  state.putOffNoted = false;
  return true;
}

void Rotate(OpenLog& openLog, std::size_t size, platform::WaitBudget& budget) {
  RotationState& state = openLog.rotationState;
  // The old stream stays open until the lock on it is released.
  std::unique_ptr<platform::AppendFile> old = std::move(openLog.stream);
  openLog.stream = nullptr;
  const auto restore = [&openLog, &old] {
    old->ReleaseRotation();
    if (!openLog.stream) {
      openLog.stream = std::move(old);
    }
  };
  // Another stream rotating the file holds the lock for the moment of its
  // renames, and is waited for; a reader's lock on the byte (or over the
  // whole file) or a stopped process holds it for as long as it likes, and
  // the wait rule makes each attempt brief then: the rotation is put off.
  if (!old->LockRotation(budget)) {
    openLog.stream = std::move(old);
    if (!OpenMovedPath(openLog, budget)) {
      PutOff(openLog, "rotation lock held", budget);
    }
    return;
  }
  // Looked at again under the lock: another stream may have rotated the
  // file since this one looked.
  platform::FileIdentity atPath;
  std::uint64_t fileSize = 0;
  if (!platform::PathIdentity(openLog.path, &atPath) || atPath != old->Identity() ||
      !old->Size(&fileSize) || fileSize + size <= openLog.rotation.capBytes) {
    restore();
    state.putOff = false;
    return;
  }
  if (platform::PathTooLong(RotatedPath(openLog.path, kMaxKeep))) {
    restore();
    Stop(openLog, StopReason(platform::RenameResult::kTooLong), budget);
    return;
  }
  // The new file first, with its record: should it not be had, nothing has
  // moved, and the rotation is tried again at a later check.
  const std::uint64_t sequence =
      SequenceOfSet(openLog.path, openLog.key, 0, old.get(), budget) + 1;
  std::unique_ptr<platform::AppendFile> fresh =
      PrepareNewFile(openLog.path, openLog.key, sequence, budget);
  if (!fresh) {
    restore();
    if (platform::PathExists(RotatedPath(openLog.path, 0))) {
      // Something that is no file stands at NAME.0 (a directory): no
      // rotation can ever be made, as for any rotated name in the way.
      Stop(openLog, StopReason(platform::RenameResult::kInTheWay), budget);
    } else {
      PutOff(openLog, "the new file cannot be made", budget);
    }
    return;
  }
  const platform::RenameResult moved = MoveFilesUp(openLog.path, openLog.rotation.keep);
  if (moved != platform::RenameResult::kDone) {
    fresh.reset();
    (void)platform::RemoveFile(RotatedPath(openLog.path, 0));
    restore();
    // Refused for now (a handle without share-delete, say): tried again at
    // a later check, with nothing lost. Anything else stops rotation.
    if (moved != platform::RenameResult::kBusy &&
        moved != platform::RenameResult::kMissing) {
      Stop(openLog, StopReason(moved), budget);
    }
    return;
  }
  platform::RenameResult placed = platform::RenameResult::kFailed;
  openLog.stream = PlaceNewFile(openLog.path, std::move(fresh), &placed, budget);
  // The file just rotated is complete to its end if it can be: a torn tail
  // that a killed stream left would otherwise stay torn in NAME.1.
  (void)RepairTornTail(*old, openLog.key);
  if (openLog.stream) {
    if (!openLog.stream->Size(&state.knownSize)) {
      state.knownSize = 0;
    }
    state.putOffNoted = false;
    state.putOff = false;
    restore();
    return;
  }
  // Nothing can be a file at the path (a directory made there, no
  // permission): the stream stays with the moved file, past its cap, and
  // refuses records until a later check finds a file there.
  restore();
  Block(openLog, StopReason(placed), budget);
}

}  // namespace

std::string RotatedPath(const std::string& path, int n) {
  return path + '.' + static_cast<char>('0' + n);
}

std::unique_ptr<platform::AppendFile> OpenLogFile(const std::string& path) {
  if (std::unique_ptr<platform::AppendFile> placed = PlaceReadyFile(path, nullptr)) {
    return placed;
  }
  return platform::OpenAppendFile(path, platform::AppendOpen::kCreate);
}

void MendRotatedTails(const std::string& path, const LogKey& key) {
  // The opens of all of them wait for other processes' locks one bound at
  // most together.
  platform::WaitBudget budget;
  for (int n = 1; n <= kMaxKeep; ++n) {
    const std::string rotated = RotatedPath(path, n);
    if (!platform::PathExists(rotated)) {
      continue;
    }
    const std::unique_ptr<platform::AppendFile> file =
        platform::OpenAppendFile(rotated, platform::AppendOpen::kExisting, &budget);
    if (file) {
      (void)RepairTornTail(*file, key);
    }
  }
}

bool BeforeAppend(OpenLog& openLog, std::size_t size, platform::WaitBudget& budget) {
  RotationState& state = openLog.rotationState;
  const std::uint64_t cap = openLog.rotation.capBytes;
  if (cap == 0 || (state.stopped && !state.blocked)) {
    return true;
  }
  // The count alone decides whether the file system is asked at all; a
  // stream that refuses records looks again only every kRecheckMs. Near the
  // cap every append checks, except while a rotation is put off: it is then
  // tried at the usual steps only, and each append just looks whether the
  // stream that held the lock has rotated the file meanwhile, so as to
  // follow it at once.
  const std::uint32_t now = platform::TickCount();
  if (state.blocked && now - state.checkedAt < kRecheckMs) {
    return false;
  }
  if (!state.blocked && state.checked && state.appendedSince < kRecheckBytes &&
      now - state.checkedAt < kRecheckMs &&
      (state.putOff || state.knownSize + state.appendedSince + kRecheckBytes < cap)) {
    platform::FileIdentity atPath;
    if (!state.putOff || (platform::PathIdentity(openLog.path, &atPath) &&
                          atPath == openLog.stream->Identity())) {
      state.appendedSince += size;
      return true;
    }
  }
  state.checked = true;
  state.checkedAt = now;
  state.appendedSince = size;
  // A torn record of this stream is completed in its own file first.
  if (openLog.ownTear.pending) {
    return !state.blocked;
  }
  if (!FollowPath(openLog, budget)) {
    return false;
  }
  if (!openLog.stream->Size(&state.knownSize)) {
    return true;
  }
  if (!state.stopped && state.knownSize > 0 && state.knownSize + size > cap &&
      openLog.stream->CanLock()) {
    Rotate(openLog, size, budget);
  }
  return !state.blocked;
}

std::uint64_t RoomBeforeCap(const OpenLog& openLog) {
  const RotationState& state = openLog.rotationState;
  const std::uint64_t cap = openLog.rotation.capBytes;
  if (cap == 0 || state.stopped || state.putOff || state.blocked) {
    return std::numeric_limits<std::uint64_t>::max();
  }
  if (!state.checked) {
    return 0;
  }
  const std::uint64_t expected = state.knownSize + state.appendedSince;
  return expected < cap ? cap - expected : 0;
}

}  // namespace moxtrace::trace
