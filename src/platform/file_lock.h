#pragma once
// A lock that every process of the user can see: an exclusive lock on a file. The system
// drops it when its holder ends, however it ends, so a crash never leaves it behind.
#include <cstdint>
#include <string>

#include "platform/error.h"
#include "platform/scoped_handle.h"

namespace platform {

struct FileLockTraits {
  using Value = std::intptr_t;
  static constexpr Value invalid() { return -1; }
  static void close(Value handle);  // unlocks, then closes
};
using FileLock = ScopedHandle<FileLockTraits>;

// Opens (creating it if needed) and locks the file without waiting. Errc::busy while
// another holder has it, also one in this process.
Result<FileLock> tryLockFile(const std::string& path);

}  // namespace platform
