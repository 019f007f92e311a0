/*
 * Polls tryLockFile, pausing 5 ms between tries, until it gives anything but busy or the deadline
 * passes; a zero wait still tries once.
 */
#include "platform/file_lock.h"

#include <thread>

namespace platform {

Result<FileLock> lockFileWithin(const std::string& path, std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  for (;;) {
    auto lock = tryLockFile(path);
    if (lock.error.code != Errc::busy || std::chrono::steady_clock::now() >= deadline) return lock;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace platform
