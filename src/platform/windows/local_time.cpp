/*
 * Turns a Unix time in milliseconds into calendar fields of the current time zone, by way of a UTC
 * FILETIME; out is written only when both conversions succeed.
 */
#include "platform/local_time.h"

#include <windows.h>

#include "platform/windows/file_info.h"

namespace platform {

bool backend::localTime(std::int64_t unixMs, LocalTime& out) {
  const auto ft = static_cast<std::uint64_t>(win::fileTime(unixMs));
  const FILETIME utc{static_cast<DWORD>(ft), static_cast<DWORD>(ft >> 32)};
  SYSTEMTIME system{}, local{};
  if (!FileTimeToSystemTime(&utc, &system) || !SystemTimeToTzSpecificLocalTime(nullptr, &system, &local)) return false;
  out = {local.wYear, local.wMonth, local.wDay, local.wHour, local.wMinute};
  return true;
}

}  // namespace platform
