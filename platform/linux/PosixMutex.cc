// The lock primitive on POSIX: a robust pthread mutex built in place, which
// the system hands on when its holder's thread ends.
#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <new>

#include "platform/Mutex.h"

namespace moxtrace::platform {
namespace {

static_assert(sizeof(pthread_mutex_t) <= Mutex::kStorageSize &&
                  alignof(pthread_mutex_t) <= Mutex::kStorageAlign,
              "pthread_mutex_t must fit the storage of Mutex");

// Tries before a waiting thread sleeps. The turn a lock guards is about one
// write(2) of a microsecond, and a thread put to sleep and woken for every
// such turn costs more than the write itself (threads of one module then
// wrote half as many records); a robust mutex does not spin by itself.
constexpr int kSpins = 100;

pthread_mutex_t* Native(unsigned char* storage) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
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
  pthread_mutexattr_t attributes;
  (void)::pthread_mutexattr_init(&attributes);
  (void)::pthread_mutexattr_setrobust(&attributes, PTHREAD_MUTEX_ROBUST);
  (void)::pthread_mutex_init(new (storage_) pthread_mutex_t, &attributes);
  (void)::pthread_mutexattr_destroy(&attributes);
}

Mutex::~Mutex() = default;

LockResult Mutex::Lock() noexcept {
  pthread_mutex_t* native = Native(storage_);
  int result = EBUSY;
  for (int spin = 0; spin < kSpins && result == EBUSY; ++spin) {
    result = ::pthread_mutex_trylock(native);
    if (result == EBUSY) {
      Relax();
    }
  }
  if (result == EBUSY) {
    result = ::pthread_mutex_lock(native);
  }
  if (result == EOWNERDEAD) {
    (void)::pthread_mutex_consistent(native);
    ++lostHolders_;
    return LockResult::kHeldAfterLoss;
  }
  return LockResult::kHeld;
}

bool Mutex::TryLock() noexcept {
  const int result = ::pthread_mutex_trylock(Native(storage_));
  if (result == EOWNERDEAD) {
    (void)::pthread_mutex_consistent(Native(storage_));
    ++lostHolders_;
    return true;
  }
  return result == 0;
}

void Mutex::Unlock() noexcept { (void)::pthread_mutex_unlock(Native(storage_)); }

// Threads of a POSIX process go on while it exits, and release what they
// hold.
bool ProcessEnding() noexcept { return false; }

void PauseForOtherThreads(unsigned round) noexcept {
  if (round < 64) {
    Relax();
  } else {
    (void)::sched_yield();
  }
}

}  // namespace moxtrace::platform
