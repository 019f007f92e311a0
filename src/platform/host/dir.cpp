/*
 * Opens folders as descriptors owned by a Dir and works on their entries relative to that
 * descriptor, so renaming the parent's path does not redirect later calls. openDir takes a Windows
 * path and maps it to the host first, while the At functions take a name inside an open parent.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/backend.h"
#include "platform/fs.h"
#include "platform/host/dir_ops.h"
#include "platform/host/drive_map.h"
#include "platform/host/error.h"
#include "platform/host/file_info.h"

namespace platform {
Result<Dir> backend::openDir(const std::string& path, Follow follow) {
  auto mapped = host::hostPath(path);
  if (!mapped.ok()) return fail<Dir>(mapped.error);
  // O_NOFOLLOW covers the last path component alone; links earlier in the path are still followed.
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow == Follow::no ? O_NOFOLLOW : 0);
  int fd = open(mapped.value().c_str(), flags);
  if (fd < 0) return fail<Dir>(host::lastError());
  return {Dir(backend::adopt, fd), {}};
}

Result<Dir> backend::openDirAt(const Dir& parent, const std::string& name) {
  return host::openDirAtFd(host::fdOf(parent), name);
}

Result<FileInfo> dirInfo(const Dir& dir) {
  struct stat st;
  if (fstat(host::fdOf(dir), &st) != 0) return fail<FileInfo>(host::lastError());
  return {host::fileInfo(st), {}};
}

Error backend::removeFileAt(const Dir& parent, const std::string& name) {
  if (unlinkat(host::fdOf(parent), name.c_str(), 0) != 0) return host::lastError();
  return {};
}

Error backend::removeDirAt(const Dir& parent, const std::string& name) {
  // AT_REMOVEDIR makes unlinkat act like rmdir, so a folder that still holds entries is not
  // removed.
  if (unlinkat(host::fdOf(parent), name.c_str(), AT_REMOVEDIR) != 0) return host::lastError();
  return {};
}

}  // namespace platform
