// The local date, the zone's offset and the process id from POSIX.
#include <time.h>
#include <unistd.h>

#include "platform/LocalDate.h"

namespace moxtrace::platform {

LocalDate CurrentLocalDate() {
  LocalDate date;
  const time_t now = time(nullptr);
  struct tm local {};
  if (now == static_cast<time_t>(-1) || localtime_r(&now, &local) == nullptr) {
    return date;
  }
  date.year = local.tm_year + 1900;
  date.month = local.tm_mon + 1;
  date.day = local.tm_mday;
  date.utcOffsetMinutes = static_cast<int>(local.tm_gmtoff / 60);
  return date;
}

std::uint64_t CurrentProcessId() { return static_cast<std::uint64_t>(getpid()); }

}  // namespace moxtrace::platform
