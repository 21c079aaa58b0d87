// What the streams of this process that have one file open share: the turn
// to append, so that a kill tears at most the one record being written and
// nothing of this process follows it, and the bound on waits for locks that
// other processes hold. A file is known by its identity, not its path, so
// that two names of one file (a link, "a/../b") share it too.
#ifndef MOXTRACE_PLATFORM_FILESHARE_H_
#define MOXTRACE_PLATFORM_FILESHARE_H_

#include <cstdint>

#include "platform/FileIdentity.h"
#include "platform/LockWaits.h"
#include "platform/Mutex.h"

namespace moxtrace::platform {

struct FileShare {
  // Held for each append of a stream of the file, and from a stream's
  // exclusive lock to its release (a tail check and mend). Exclusive: an
  // append may be a seek and a write, and a short write must be completed
  // before anything of the process follows it. Waited for while its holder
  // lives; taken over, and counted (Mutex::LostHolders), from a thread that
  // ended holding it; refused while the process ends (platform/Mutex.h).
  Mutex appends;
  // Taken briefly around each use of the wait rules; never held while
  // waiting.
  Mutex waitsGuard;
  // The wait rule of the lock that every open stream holds shared, of the
  // one that each record is written under (on Windows) and of the rotation
  // lock. Kept apart: a reader's lock on one says nothing of the others'
  // holders, and a record whose lock is not had is lost.
  LockWaits openLockWaits;
  LockWaits recordLockWaits;
  LockWaits rotationLockWaits;
};

// One stream's hold on the share of its file; the share lives while any
// stream of the file holds it. Safe while streams of many threads open and
// close at once.
class FileShareRef {
 public:
  FileShareRef() = default;
  ~FileShareRef();
  FileShareRef(FileShareRef&& other) noexcept;
  FileShareRef& operator=(FileShareRef&& other) noexcept;
  FileShareRef(const FileShareRef&) = delete;
  FileShareRef& operator=(const FileShareRef&) = delete;

  // The share of the file `id` in the environment in force, created at its
  // first stream; empty when no memory is left for it.
  static FileShareRef Acquire(const FileIdentity& id);

  explicit operator bool() const { return entry_ != nullptr; }
  FileShare& operator*() const;
  FileShare* operator->() const { return &**this; }

  struct Entry;

 private:
  explicit FileShareRef(Entry* entry) : entry_(entry) {}
  Entry* entry_ = nullptr;
};

// The shares of the files that one environment's streams have open
// (platform/Environment.h): the process's own, or a test's. A share, once
// taken, goes back to the registry it came from, whatever environment is in
// force then, so a registry must outlive every share taken from it.
class FileShares {
 public:
  FileShares() = default;
  ~FileShares() = default;
  FileShares(const FileShares&) = delete;
  FileShares& operator=(const FileShares&) = delete;

  // The number of files that have a share now.
  int Count();

 private:
  friend class FileShareRef;
  Mutex guard_;
  FileShareRef::Entry* entries_ = nullptr;  // guarded by guard_
};

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_FILESHARE_H_
