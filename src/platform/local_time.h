#pragma once
// Dates as a person reads them: in this computer's time zone, with the daylight saving
// time in force on that date.
#include <cstdint>
#include <string>

namespace platform {

// "2024-05-01 14:03"; "" for a time the system cannot convert.
std::string localDateTime(std::int64_t unixMs);

namespace backend {
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0;
};
bool localTime(std::int64_t unixMs, LocalTime& out);
}  // namespace backend

}  // namespace platform
