/*
 * Breaks Unix milliseconds into local calendar fields, to the minute.
 */
#include "platform/local_time.h"

#include <time.h>

namespace platform {

bool backend::localTime(std::int64_t unixMs, LocalTime& out) {
  // Whole seconds, rounded down also before 1970.
  const time_t seconds = static_cast<time_t>(unixMs / 1000 - (unixMs % 1000 < 0 ? 1 : 0));
  struct tm local;
  if (!localtime_r(&seconds, &local)) return false;
  // tm counts years from 1900 and months from 0: 126 and 0 become 2026 and 1.
  out = {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min};
  return true;
}

}  // namespace platform
