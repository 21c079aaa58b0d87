// The pointer to the environment in force, and the seams that every
// platform shares: the clock and the write faults.
#include "platform/Environment.h"

#include "platform/SystemClock.h"

namespace moxtrace::platform {
namespace {

// Constant-initialised: in force before any code of the library runs, and
// never destroyed.
Environment g_processEnvironment;
// Atomic because every writing thread reads it; it changes only while no
// other thread uses the library.
std::atomic<Environment*> g_environment{&g_processEnvironment};

}  // namespace

Environment& CurrentEnvironment() {
  return *g_environment.load(std::memory_order_acquire);
}

Environment* InstallEnvironment(Environment* environment) {
  return g_environment.exchange(environment != nullptr ? environment
                                                       : &g_processEnvironment);
}

LocalTime CurrentLocalTime() {
  const Clock* clock = CurrentEnvironment().clock.load(std::memory_order_acquire);
  return clock != nullptr ? clock->Now() : SystemLocalTime();
}

uint32_t TickCount() {
  const Clock* clock = CurrentEnvironment().clock.load(std::memory_order_acquire);
  return clock != nullptr ? clock->Ticks() : SystemTickCount();
}

std::optional<WriteResult> InjectedWrite(std::size_t n) {
  WriteFaults* faults = CurrentEnvironment().writeFaults.load(std::memory_order_acquire);
  if (faults == nullptr) {
    return std::nullopt;
  }
  return faults->Next(n);
}

}  // namespace moxtrace::platform
