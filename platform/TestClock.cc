// The clock seam shared by every platform: the system clock unless a test
// has installed its own.
#include "platform/Platform.h"
#include "platform/SystemClock.h"

namespace moxtrace::platform {
namespace {
const Clock* g_testClock = nullptr;  // test seam only; null in production
}  // namespace

void SetClockForTesting(const Clock* clock) { g_testClock = clock; }

LocalTime CurrentLocalTime() {
  return g_testClock ? g_testClock->Now() : SystemLocalTime();
}

uint32_t TickCount() { return g_testClock ? g_testClock->Ticks() : SystemTickCount(); }

}  // namespace moxtrace::platform
