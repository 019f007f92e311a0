/*
 * Reads the system clock as Unix nanoseconds and derives milliseconds by truncating division.
 */
#include "platform/clock.h"

#include <chrono>

std::int64_t unixNowNs() {
  using namespace std::chrono;
  return duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
}

std::int64_t unixNowMs() { return unixNowNs() / 1'000'000; }
