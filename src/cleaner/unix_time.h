#pragma once
#include <cstdint>

// The current time in Unix milliseconds, the unit of file times and of the statistics.
std::int64_t unixNowMs();
