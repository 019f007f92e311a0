#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend.h"
#include "platform/host/drive_map.h"
#include "platform/host/error.h"
#include "platform/host/handle.h"

namespace platform {

void FileLockTraits::close(Value handle) {
  int fd = static_cast<int>(handle);
  flock(fd, LOCK_UN);
  ::close(fd);
}

Result<FileLock> tryLockFile(const std::string& path) {
  auto mapped = host::hostPath(path);
  if (!mapped.ok()) return fail<FileLock>(mapped.error);
  // Read access is enough for flock, so a lock file left read-only still works.
  host::Fd fd = host::own(open(mapped.value().c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!fd.valid()) return fail<FileLock>(host::lastError());
  // One left open to others by an earlier version is closed too; another account's file
  // (root's, say) keeps its mode and still serves as the lock.
  (void)fchmod(fd.get(), 0600);
  while (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    if (errno == EWOULDBLOCK) return fail<FileLock>(makeError(Errc::busy, "The lock is held elsewhere"));
    return fail<FileLock>(host::lastError());
  }
  return {FileLock(backend::adopt, fd.release()), {}};
}

}  // namespace platform
