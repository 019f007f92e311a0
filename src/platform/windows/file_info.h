#pragma once
// What the file system says about an entry, in platform terms.
#include <windows.h>

#include <cstdint>

#include "platform/error.h"
#include "platform/fs.h"

namespace platform::win {

// The kind from an entry's attributes and, for a reparse point, its tag.
Kind kindOf(std::uint32_t attrs, std::uint32_t tag);
FileInfo makeInfo(std::uint32_t attrs, std::uint32_t tag, std::int64_t size, std::int64_t fileTime);

// FILETIME values (100 ns since 1601) <-> Unix milliseconds.
std::int64_t unixMs(std::int64_t fileTime);
std::int64_t fileTime(std::int64_t unixMs);

Result<FileInfo> handleInfo(HANDLE h);

// Errc::notDir unless the open entry is a real folder or, with allowSpecial, a special
// entry that is a directory. Links are never folders here.
Error checkFolder(HANDLE h, bool allowSpecial);

}  // namespace platform::win
