// The library's one lock primitive: mutual exclusion for short stretches of
// work (an append, a look at a file's tail). It is the system's own lock, a
// pthread mutex on POSIX and an SRWLOCK on Windows, built by the file that
// CMake picks for the platform, so that the Windows DLL needs no thread
// library. Not recursive; never copied or moved.
#ifndef MOXTRACE_PLATFORM_MUTEX_H_
#define MOXTRACE_PLATFORM_MUTEX_H_

#include <cstddef>

namespace moxtrace::platform {

class Mutex {
 public:
  Mutex() noexcept;
  ~Mutex();
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void Lock() noexcept;
  // True when the lock was free and is now held.
  bool TryLock() noexcept;
  // Only by the thread that holds the lock.
  void Unlock() noexcept;

  // Room for the largest system lock the library is built with (glibc's
  // pthread_mutex_t has 40 bytes on x86-64; an SRWLOCK is one pointer). The
  // platform's file checks that its lock fits.
  static constexpr std::size_t kStorageSize = 64;
  static constexpr std::size_t kStorageAlign = 16;

 private:
  alignas(kStorageAlign) unsigned char storage_[kStorageSize];
};

// Holds `mutex` for its own lifetime; with nullptr it holds nothing.
class MutexLock {
 public:
  explicit MutexLock(Mutex* mutex) noexcept : mutex_(mutex) {
    if (mutex_ != nullptr) {
      mutex_->Lock();
    }
  }
  ~MutexLock() {
    if (mutex_ != nullptr) {
      mutex_->Unlock();
    }
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex* mutex_;
};

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_MUTEX_H_
