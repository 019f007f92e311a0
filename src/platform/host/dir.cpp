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
#include "platform/host/handle.h"

namespace platform {
void DirTraits::close(Value handle) { ::close(static_cast<int>(handle)); }

Result<Dir> backend::openDir(const std::string& path, Follow follow) {
  auto mapped = host::hostPath(path);
  if (!mapped.ok()) return fail<Dir>(mapped.error);
  int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow == Follow::no ? O_NOFOLLOW : 0);
  int fd = open(mapped.value.c_str(), flags);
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

Error backend::listDir(const Dir& dir, std::vector<DirEntry>& out) {
  return host::listFd(host::fdOf(dir), out);
}

Error backend::removeFileAt(const Dir& parent, const std::string& name) {
  if (unlinkat(host::fdOf(parent), name.c_str(), 0) != 0) return host::lastError();
  return {};
}

Error backend::makeWritableAt(const Dir& parent, const std::string& name) {
  // Only a regular file: a folder given mode 0666 could no longer be entered. The mode is
  // set through the handle of what was checked, so a swap after the check changes nothing.
  host::Fd fd = host::own(openat(host::fdOf(parent), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (!fd.valid()) return host::lastError();
  struct stat st {};
  if (fstat(fd.get(), &st) != 0) return host::lastError();
  if (!S_ISREG(st.st_mode)) return makeError(Errc::other, "not a regular file");
  const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
  if (chmod(self.c_str(), 0666) != 0) return host::lastError();
  return {};
}

Error backend::removeDirAt(const Dir& parent, const std::string& name) {
  if (unlinkat(host::fdOf(parent), name.c_str(), AT_REMOVEDIR) != 0) return host::lastError();
  return {};
}

}  // namespace platform
