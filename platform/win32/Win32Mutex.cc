// The lock primitive on Windows: one word holding the id of the thread that
// holds the lock, so that a waiter can tell a live holder from one that is
// gone. It needs no thread library, no cleanup and no heap. (An SRWLOCK or a
// critical section does not know its holder: one held by a thread that
// ExitProcess ended stays held while the DLLs' detach runs, and every wait
// on it there never ends.)
#include <windows.h>

#include <new>

#include "platform/Mutex.h"
#include "platform/win32/ProcessEnd.h"

namespace moxtrace::platform {
namespace {

static_assert(sizeof(LONG) <= Mutex::kStorageSize, "the owner word must fit Mutex");

LONG volatile* Owner(unsigned char* storage) {
  return std::launder(reinterpret_cast<LONG volatile*>(storage));
}

LONG CurrentThread() { return static_cast<LONG>(::GetCurrentThreadId()); }

// Whether the thread `id` has ended. A thread that cannot be opened is no
// longer there. (An id the system gave again to a new thread counts as
// alive; the wait then lasts while that thread lives.)
bool ThreadEnded(LONG id) {
  HANDLE thread = ::OpenThread(SYNCHRONIZE, FALSE, static_cast<DWORD>(id));
  if (thread == nullptr) {
    return ::GetLastError() == ERROR_INVALID_PARAMETER;
  }
  const bool ended = ::WaitForSingleObject(thread, 0) == WAIT_OBJECT_0;
  ::CloseHandle(thread);
  return ended;
}

// How often a waiter asks whether the holder still lives (a call into the
// system, dear under Wine).
constexpr unsigned kRoundsPerHolderCheck = 1024;

}  // namespace

Mutex::Mutex() noexcept { new (storage_) LONG(0); }

LockResult Mutex::Lock() noexcept {
  LONG volatile* owner = Owner(storage_);
  const LONG self = CurrentThread();
  for (unsigned round = 0;; ++round) {
    const LONG holder = ::InterlockedCompareExchange(owner, self, 0);
    if (holder == 0) {
      return LockResult::kHeld;
    }
    // Every other thread has been ended: nobody will let the lock go.
    if (ProcessEnding()) {
      return LockResult::kRefused;
    }
    if (round % kRoundsPerHolderCheck == kRoundsPerHolderCheck - 1 &&
        ThreadEnded(holder) &&
        ::InterlockedCompareExchange(owner, self, holder) == holder) {
      ++lostHolders_;
      return LockResult::kHeldAfterLoss;
    }
    PauseForOtherThreads(round);
  }
}

bool Mutex::TryLock() noexcept {
  LONG volatile* owner = Owner(storage_);
  const LONG self = CurrentThread();
  const LONG holder = ::InterlockedCompareExchange(owner, self, 0);
  if (holder == 0) {
    return true;
  }
  if (!ProcessEnding() && ThreadEnded(holder) &&
      ::InterlockedCompareExchange(owner, self, holder) == holder) {
    ++lostHolders_;
    return true;
  }
  return false;
}

void Mutex::Unlock() noexcept { ::InterlockedExchange(Owner(storage_), 0); }

// Spinning first, then giving the processor to another thread for a few
// milliseconds' worth of rounds (a turn is held for about one write), and
// sleeping only for a holder stalled that long.
void PauseForOtherThreads(unsigned round) noexcept {
  if (round < 64) {
    YieldProcessor();
  } else if (round < kYieldingRounds) {
    (void)::SwitchToThread();
  } else {
    ::Sleep(1);
  }
}

}  // namespace moxtrace::platform
