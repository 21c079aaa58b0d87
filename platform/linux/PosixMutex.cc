// The lock primitive on POSIX: a default pthread mutex built in place.
#include <pthread.h>

#include <new>

#include "platform/Mutex.h"

namespace moxtrace::platform {
namespace {

static_assert(sizeof(pthread_mutex_t) <= Mutex::kStorageSize &&
                  alignof(pthread_mutex_t) <= Mutex::kStorageAlign,
              "pthread_mutex_t must fit the storage of Mutex");

pthread_mutex_t* Native(unsigned char* storage) {
  return std::launder(reinterpret_cast<pthread_mutex_t*>(storage));
}

}  // namespace

// A default mutex neither fails to lock nor to unlock when used as the
// header says, so the results are not looked at.
Mutex::Mutex() noexcept { new (storage_) pthread_mutex_t(PTHREAD_MUTEX_INITIALIZER); }

Mutex::~Mutex() { (void)::pthread_mutex_destroy(Native(storage_)); }

void Mutex::Lock() noexcept { (void)::pthread_mutex_lock(Native(storage_)); }

bool Mutex::TryLock() noexcept { return ::pthread_mutex_trylock(Native(storage_)) == 0; }

void Mutex::Unlock() noexcept { (void)::pthread_mutex_unlock(Native(storage_)); }

}  // namespace moxtrace::platform
