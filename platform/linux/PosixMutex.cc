// The lock primitive on POSIX: an adaptive pthread mutex built in place.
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

// An adaptive mutex, which spins a little before it sleeps: the turn it
// guards is one write(2) of about a microsecond, and a thread put to sleep
// and woken for every such turn costs more than the write itself (threads
// of one module then wrote half as many records as without the turn). It
// neither fails to lock nor to unlock when used as the header says, so the
// results are not looked at.
Mutex::Mutex() noexcept {
  new (storage_) pthread_mutex_t(PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP);
}

Mutex::~Mutex() { (void)::pthread_mutex_destroy(Native(storage_)); }

void Mutex::Lock() noexcept { (void)::pthread_mutex_lock(Native(storage_)); }

bool Mutex::TryLock() noexcept { return ::pthread_mutex_trylock(Native(storage_)) == 0; }

void Mutex::Unlock() noexcept { (void)::pthread_mutex_unlock(Native(storage_)); }

}  // namespace moxtrace::platform
