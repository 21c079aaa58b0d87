// The system's own clock, implemented once per platform. Only the clock seam
// calls these; the rest of the library goes through CurrentLocalTime() and
// TickCount().
#ifndef MOXTRACE_PLATFORM_SYSTEMCLOCK_H_
#define MOXTRACE_PLATFORM_SYSTEMCLOCK_H_

#include <cstdint>

#include "platform/Platform.h"

namespace moxtrace::platform {

LocalTime SystemLocalTime();
uint32_t SystemTickCount();

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_SYSTEMCLOCK_H_
