#pragma once
#include <cstdint>

// The wall clock in Unix time: nanoseconds for the ping time, milliseconds for file
// times and the statistics.
std::int64_t unixNowNs();
std::int64_t unixNowMs();
