#pragma once
// A lock that every process of the user can see: an exclusive lock on a file. The system
// drops it when its holder ends, however it ends, so a crash never leaves it behind.
#include <chrono>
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

// Opens (creating it if needed, for the user alone) and locks the file without waiting.
// Errc::busy while another holder has it, also one in this process.
Result<FileLock> tryLockFile(const std::string& path);

// The same, trying again until `wait` has passed: Errc::busy when the holder has still not
// let go by then. For the locks around a short write, so that a holder that hangs can only
// delay the next writer, never stop it for good.
Result<FileLock> lockFileWithin(const std::string& path, std::chrono::milliseconds wait);

// How long a writer waits for such a lock: far longer than any write under it takes.
inline constexpr std::chrono::milliseconds writeLockWait{2000};

}  // namespace platform
