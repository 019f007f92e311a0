/*
 * Formats a Unix millisecond time to the minute, from the calendar fields that backend::localTime
 * fills in.
 */
#include "platform/local_time.h"

#include <cstdio>

namespace platform {

std::string localDateTime(std::int64_t unixMs) {
  backend::LocalTime t;
  if (!backend::localTime(unixMs, t)) return "";
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour, t.minute);
  return text;
}

}  // namespace platform
