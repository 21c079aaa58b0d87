// The local date and the zone's offset from UTC at this moment, and the
// process's id: what the open note of a log says beside its records' times.
#ifndef MOXTRACE_PLATFORM_LOCALDATE_H_
#define MOXTRACE_PLATFORM_LOCALDATE_H_

#include <cstdint>

namespace moxtrace::platform {

struct LocalDate {
  int year = 0;              // e.g. 2027
  int month = 0;             // 1 to 12
  int day = 0;               // 1 to 31
  int utcOffsetMinutes = 0;  // local time minus UTC, east positive
};

// The system's local date and offset now (daylight saving included); all
// zero when the system cannot tell.
LocalDate CurrentLocalDate();

// The id of the calling process.
std::uint64_t CurrentProcessId();

}  // namespace moxtrace::platform

#endif  // MOXTRACE_PLATFORM_LOCALDATE_H_
