// The write-fault seam shared by every platform: the system's answers
// unless a test has installed its own.
#include <atomic>

#include "platform/Platform.h"

namespace moxtrace::platform {
namespace {
// Test seam only; null in production. Atomic because every writing thread
// reads it, while a test installs it from its own thread.
std::atomic<WriteFaults*> g_writeFaults{nullptr};
}  // namespace

void SetWriteFaultsForTesting(WriteFaults* faults) { g_writeFaults.store(faults); }

std::optional<WriteResult> InjectedWrite(std::size_t n) {
  WriteFaults* faults = g_writeFaults.load(std::memory_order_acquire);
  if (faults == nullptr) {
    return std::nullopt;
  }
  return faults->Next(n);
}

}  // namespace moxtrace::platform
