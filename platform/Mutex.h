// The library's one lock primitive: mutual exclusion for short stretches of
// work (an append, a look at a file's tail, a module's state). It is built
// by the file that CMake picks for the platform on the system's own means (a
// robust pthread mutex on POSIX; an owner word on Windows, so that the DLL
// needs no thread library). A wait lasts while the holder lives: a holder
// stalled in a write costs the others time, never records. A wait ends at
// once when the holder is gone (its thread ended, or the process is ending
// and the system has ended every other thread), and the lock records it.
// Not recursive; never copied or moved.
#ifndef MOXTRACE_PLATFORM_MUTEX_H_
#define MOXTRACE_PLATFORM_MUTEX_H_

#include <cstddef>
#include <cstdint>

namespace moxtrace::platform {

// How a Lock call ended.
enum class LockResult {
  kHeld,           // the lock is held, its holder before let it go
  kHeldAfterLoss,  // the lock is held, taken over from a thread that ended
                   // holding it (what it guards may be half done)
  kRefused,        // the lock is not held: the process is ending and a
                   // thread the system ended holds it
};

class Mutex {
 public:
  Mutex() noexcept;
  // Leaves the system's lock as it is: it owns no resource, and a global
  // lock may still be used by a host thread while the process exits (static
  // destructors run while other threads go on).
  ~Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  // Waits while the holder lives; see LockResult.
  LockResult Lock() noexcept;
  // True when the lock was free (or its holder had ended) and is now held.
  bool TryLock() noexcept;
  // Only by the thread that holds the lock.
  void Unlock() noexcept;

  // The times the lock was taken over from a holder that had ended; read
  // while holding the lock.
  std::uint32_t LostHolders() const noexcept { return lostHolders_; }

  // Room for the largest system lock the library is built with (glibc's
  // pthread_mutex_t has 40 bytes on x86-64). The platform's file checks that
  // its lock fits.
  static constexpr std::size_t kStorageSize = 64;
  static constexpr std::size_t kStorageAlign = 16;

 private:
  alignas(kStorageAlign) unsigned char storage_[kStorageSize];
  std::uint32_t lostHolders_ = 0;  // guarded by the lock itself
};

// Holds `mutex` for its own lifetime, if Lock gives it; with nullptr it
// holds nothing and counts as held.
class MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) noexcept
      : mutex_(mutex), result_(mutex_ != nullptr ? mutex_->Lock() : LockResult::kHeld) {
    if (result_ == LockResult::kRefused) {
      mutex_ = nullptr;
    }
  }
  ~MutexLock() {
    if (mutex_ != nullptr) {
      mutex_->Unlock();
    }
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // False when the lock was refused: the guarded work must not be done.
  bool held() const { return result_ != LockResult::kRefused; }
  LockResult result() const { return result_; }

 private:
  Mutex* mutex_;
  LockResult result_;
};

// True once the process is ending with other threads already ended by the
// system (Windows' ExitProcess before the DLLs' detach); false elsewhere.
bool ProcessEnding() noexcept;

// One pause of a wait loop that waits for another thread; `round` counts the
// pauses so far. The first rounds spin, the next give the processor to
// another thread, and from kYieldingRounds on each pause sleeps about a
// millisecond (a holder stalled that long is stalled in the system).
inline constexpr unsigned kYieldingRounds = 4096;
void PauseForOtherThreads(unsigned round) noexcept;

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_MUTEX_H_
