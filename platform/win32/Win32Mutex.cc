// The lock primitive on Windows: a slim reader/writer lock, taken in
// exclusive mode only. It needs no thread library, no cleanup and no heap.
#include <windows.h>

#include <new>

#include "platform/Mutex.h"

namespace moxtrace::platform {
namespace {

static_assert(sizeof(SRWLOCK) <= Mutex::kStorageSize &&
                  alignof(SRWLOCK) <= Mutex::kStorageAlign,
              "SRWLOCK must fit the storage of Mutex");

SRWLOCK* Native(unsigned char* storage) {
  return std::launder(reinterpret_cast<SRWLOCK*>(storage));
}

}  // namespace

Mutex::Mutex() noexcept { ::InitializeSRWLock(new (storage_) SRWLOCK); }

// An SRWLOCK owns no resource.
Mutex::~Mutex() = default;

void Mutex::Lock() noexcept { ::AcquireSRWLockExclusive(Native(storage_)); }

bool Mutex::TryLock() noexcept {
  return ::TryAcquireSRWLockExclusive(Native(storage_)) != 0;
}

void Mutex::Unlock() noexcept { ::ReleaseSRWLockExclusive(Native(storage_)); }

}  // namespace moxtrace::platform
