// The lock primitive on POSIX: a robust pthread mutex built in place, which
// the system hands on when its holder's thread ends.
#include <pthread.h>
#include <sched.h>
#include <time.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <new>

#include "platform/Mutex.h"

namespace moxtrace::platform {
namespace {

// The system's lock, and a word that says whether it looks held, which a
// waiter that spins reads rather than trying the lock each time (tries
// take the lock's cache line from its holder, who then unlocks later).
struct NativeLock {
  pthread_mutex_t mutex;
  std::atomic<bool> held;
};

static_assert(sizeof(NativeLock) <= Mutex::kStorageSize &&
                  alignof(NativeLock) <= Mutex::kStorageAlign,
              "the lock must fit the storage of Mutex");

// Tries before a waiting thread sleeps. The turn a lock guards is about one
// write(2) of a microsecond, and a thread put to sleep and woken for every
// such turn costs more than the write itself (threads of one module then
// wrote half as many records); a robust mutex does not spin by itself.
constexpr int kSpins = 100;

NativeLock* Native(unsigned char* storage) {
  return std::launder(reinterpret_cast<NativeLock*>(storage));
}

// After the system's lock was had: the holder's thread may have ended.
LockResult Taken(NativeLock* lock, int result, std::uint32_t* lostHolders) {
  lock->held.store(true, std::memory_order_relaxed);
  if (result == EOWNERDEAD) {
    (void)::pthread_mutex_consistent(&lock->mutex);
    ++*lostHolders;
    return LockResult::kHeldAfterLoss;
  }
  return LockResult::kHeld;
}

void Relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

// Robust, so that a thread that ends while it holds the lock (pthread_exit
// or a cancellation inside a host's formatting, say) leaves it to the next
// waiter rather than to nobody. Building it neither fails nor allocates.
Mutex::Mutex() noexcept {
  auto* lock = new (storage_) NativeLock;
  lock->held.store(false, std::memory_order_relaxed);
  pthread_mutexattr_t attributes;
  (void)::pthread_mutexattr_init(&attributes);
  (void)::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  (void)::pthread_mutex_init(&lock->mutex, &attributes);
  (void)::pthread_mutexattr_destroy(&attributes);
}

LockResult Mutex::Lock() noexcept {
  NativeLock* lock = Native(storage_);
  for (int spin = 0; spin < kSpins; ++spin) {
    if (!lock->held.load(std::memory_order_relaxed)) {
      const int result = ::pthread_mutex_trylock(&lock->mutex);
      if (result != EBUSY) {
        return Taken(lock, result, &lostHolders_);
      }
    }
    Relax();
  }
  return Taken(lock, ::pthread_mutex_lock(&lock->mutex), &lostHolders_);
}

bool Mutex::TryLock() noexcept {
  NativeLock* lock = Native(storage_);
  const int result = ::pthread_mutex_trylock(&lock->mutex);
  if (result == EBUSY) {
    return false;
  }
  (void)Taken(lock, result, &lostHolders_);
  return true;
}

void Mutex::Unlock() noexcept {
  NativeLock* lock = Native(storage_);
  lock->held.store(false, std::memory_order_relaxed);
  (void)::pthread_mutex_unlock(&lock->mutex);
}

// Threads of a POSIX process go on while it exits, and release what they
// hold.
bool ProcessEnding() noexcept { return false; }

void PauseForOtherThreads(unsigned round) noexcept {
  if (round < 64) {
    Relax();
  } else if (round < kYieldingRounds) {
    (void)::sched_yield();
  } else {
    timespec pause{0, 1000000};
    (void)::nanosleep(&pause, nullptr);
  }
}

}  // namespace moxtrace::platform
