#pragma once
// What the file system says about an entry, in platform terms.
#include <windows.h>

#include <cstdint>

#include "platform/error.h"
#include "platform/fs.h"

namespace platform::win {

// FILETIME values (100 ns since 1601) <-> Unix milliseconds.
std::int64_t unixMs(std::int64_t fileTime);
std::int64_t fileTime(std::int64_t unixMs);

Result<FileInfo> handleInfo(HANDLE h);

// Errc::notDir unless the open entry is a real folder or, with allowSpecial, a special
// entry that is a directory. Links are never folders here.
Error checkFolder(HANDLE h, bool allowSpecial);

}  // namespace platform::win
