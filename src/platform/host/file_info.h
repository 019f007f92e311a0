#pragma once
#include <sys/stat.h>

#include "platform/fs.h"

namespace platform::host {

// The platform's view of a stat result: kind, size and last-write time.
FileInfo fileInfo(const struct stat& st);
std::int64_t unixMs(const struct timespec& t);

}  // namespace platform::host
