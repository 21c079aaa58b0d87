// Rotating a capped log, and following a rotation that another stream made.
#include "trace/Rotation.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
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

// The longest a stream waits for another stream's rotation of its file.
constexpr std::uint64_t kRotationWaitUs = 20000;

// A record of the library's own, straight to `file`: nothing of the lost-
// records bookkeeping, which belongs to the host's records.
void AppendNote(platform::AppendFile& file, const LogKey& key, const char* message) {
  uint8_t bytes[kMaxRecordSize];
  const std::size_t size = EncodeNoteRecord(message, key, bytes);
  (void)file.Append(bytes, size);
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
void Stop(OpenLog& openLog, const char* reason) {
  openLog.rotationState.stopped = true;
  char message[kMessageBufferSize];
  FormatRotationStoppedNote(reason, message);
  AppendNote(*openLog.stream, openLog.key, message);
}

// The sequence of the rotation that began the file, 0 when none did (the
// log's first file, or one begun under another key). A stream that opened
// the path at the moment of that rotation may have put records before the
// rotation record, so the first few records are looked at.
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

// Opens the path again after another stream rotated this one's file away,
// at once: every record appended to the old file from now on would take it
// further past its cap. Should the rotating stream not have begun the new
// file yet, this one creates it, and its record comes before the rotation
// record (which is why SequenceOfFile looks past the first record).
void Reopen(OpenLog& openLog) {
  std::unique_ptr<platform::AppendFile> fresh = platform::OpenAppendFile(openLog.path);
  if (fresh) {
    openLog.stream = std::move(fresh);
  }
}

// Moves NAME.<n-1> to NAME.<n> down to NAME to NAME.1, under the rotation
// lock. Only the files up to the first free place move, so that a rotation
// refused part-way and tried again never moves (or removes) more than one
// rotation does; the oldest is replaced only when every place is taken.
platform::RenameResult MoveFilesUp(const std::string& path, int keep) {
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

void Rotate(OpenLog& openLog, std::size_t size) {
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
  if (!old->TryLockRotation()) {
    // Another stream is rotating it. Every record appended meanwhile would
    // take the moved file further past its cap, so this one waits a little
    // (as long as any lock wait of the library, 20 ms at most) for the path
    // to name the new file, and opens it.
    openLog.stream = std::move(old);
    const std::uint64_t start = platform::MonotonicMicroseconds();
    platform::FileIdentity atPath;
    while (platform::MonotonicMicroseconds() - start < kRotationWaitUs) {
      platform::PauseBriefly();
      if (!platform::PathIdentity(openLog.path, &atPath) ||
          atPath != openLog.stream->Identity()) {
        Reopen(openLog);
        return;
      }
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
    return;
  }
  if (RotatedPath(openLog.path, kMaxKeep).size() > platform::kMaxLogPath) {
    restore();
    Stop(openLog, StopReason(platform::RenameResult::kTooLong));
    return;
  }
  const std::uint64_t sequence = SequenceOfFile(*old, openLog.key) + 1;
  const platform::RenameResult moved = MoveFilesUp(openLog.path, openLog.rotation.keep);
  if (moved != platform::RenameResult::kDone) {
    restore();
    // Refused for now (a handle without share-delete, say): tried again at
    // a later check, with nothing lost. Anything else stops rotation.
    if (moved != platform::RenameResult::kBusy &&
        moved != platform::RenameResult::kMissing) {
      Stop(openLog, StopReason(moved));
    }
    return;
  }
  // The new file, begun with the rotation record. Should it not open, this
  // stream goes on in the old file (now NAME.1) and opens the path at its
  // next check.
  openLog.stream = platform::OpenAppendFile(openLog.path);
  if (openLog.stream) {
    char message[kMessageBufferSize];
    FormatRotationNote(sequence, message);
    AppendNote(*openLog.stream, openLog.key, message);
    if (!openLog.stream->Size(&state.knownSize)) {
      state.knownSize = 0;
    }
  }
  restore();
}

}  // namespace

std::string RotatedPath(const std::string& path, int n) {
  return path + '.' + static_cast<char>('0' + n);
}

void BeforeAppend(OpenLog& openLog, std::size_t size) {
  RotationState& state = openLog.rotationState;
  const std::uint64_t cap = openLog.rotation.capBytes;
  if (cap == 0 || state.stopped) {
    return;
  }
  // The count alone decides whether the file system is asked at all.
  const std::uint32_t now = platform::TickCount();
  if (state.checked && state.appendedSince < kRecheckBytes &&
      now - state.checkedAt < kRecheckMs &&
      state.knownSize + state.appendedSince + kRecheckBytes < cap) {
    state.appendedSince += size;
    return;
  }
  state.checked = true;
  state.checkedAt = now;
  state.appendedSince = size;
  // A torn record of this stream is completed in its own file first.
  if (openLog.ownTear.pending) {
    return;
  }
  platform::FileIdentity atPath;
  if (!platform::PathIdentity(openLog.path, &atPath) ||
      atPath != openLog.stream->Identity()) {
    Reopen(openLog);
  }
  if (!openLog.stream->Size(&state.knownSize)) {
    return;
  }
  if (state.knownSize > 0 && state.knownSize + size > cap && openLog.stream->CanLock()) {
    Rotate(openLog, size);
  }
}

}  // namespace moxtrace::trace
