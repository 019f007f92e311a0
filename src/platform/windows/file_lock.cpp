#include "platform/file_lock.h"

#include <windows.h>

#include "platform/backend.h"
#include "platform/windows/error.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"

namespace platform {
namespace {

constexpr DWORD wholeFile = MAXDWORD;  // both halves of the locked range's length

}  // namespace

void FileLockTraits::close(Value handle) {
  HANDLE h = win::toHandle(handle);
  OVERLAPPED at{};
  // Closing alone unlocks too, but the system may do so only some time later.
  UnlockFileEx(h, 0, wholeFile, wholeFile, &at);
  CloseHandle(h);
}

Result<FileLock> tryLockFile(const std::string& path) {
  auto wide = win::u16Path(path);
  if (!wide) return fail<FileLock>(win::win32Error(ERROR_INVALID_NAME));
  // Others may open the file; only the byte-range lock excludes them. Read access is
  // enough for LockFileEx, so a lock file left read-only still works.
  win::Handle h = win::own(CreateFileW(wide->c_str(), GENERIC_READ,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                       OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (!h.valid()) return fail<FileLock>(win::lastError());
  OVERLAPPED at{};
  // Refused with ERROR_LOCK_VIOLATION, which is Errc::busy, while another holder has it.
  if (!LockFileEx(h.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, wholeFile, wholeFile, &at))
    return fail<FileLock>(win::lastError());
  return {FileLock(backend::adopt, win::toNative(h.release())), {}};
}

}  // namespace platform
