/*
 * Reads the wall clock, which can step back when adjusted.
 */
#include "cleaner/unix_time.h"

#include <chrono>

std::int64_t unixNowMs() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
