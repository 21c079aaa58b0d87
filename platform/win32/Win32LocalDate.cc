// The local date, the zone's offset and the process id from Win32.
#include <windows.h>

#include "platform/LocalDate.h"

namespace moxtrace::platform {

LocalDate CurrentLocalDate() {
  LocalDate date;
  SYSTEMTIME local;
  GetLocalTime(&local);
  date.year = local.wYear;
  date.month = local.wMonth;
  date.day = local.wDay;
  // The bias is UTC minus local time, in minutes, daylight saving included
  // when it is in force.
  TIME_ZONE_INFORMATION zone;
  const DWORD kind = GetTimeZoneInformation(&zone);
  if (kind != TIME_ZONE_ID_INVALID) {
    LONG bias = zone.Bias;
    if (kind == TIME_ZONE_ID_DAYLIGHT) {
      bias += zone.DaylightBias;
    } else if (kind == TIME_ZONE_ID_STANDARD) {
      bias += zone.StandardBias;
    }
    date.utcOffsetMinutes = static_cast<int>(-bias);
  }
  return date;
}

std::uint64_t CurrentProcessId() { return GetCurrentProcessId(); }

}  // namespace moxtrace::platform
