/*
 * Creates host folders by path and opens subfolders relative to an open descriptor.
 */
#include "platform/host/dir_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend.h"
#include "platform/host/error.h"

namespace platform::host {
namespace {

bool isDir(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Error makeHostDirs(const std::string& p) {
  if (mkdir(p.c_str(), 0755) == 0) return {};
  int err = errno;
  // Parents are made only after ENOENT: for /a/b/c with just /a present, the call recurses to make
  // /a/b and then tries c again.
  if (err == ENOENT) {
    size_t slash = p.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      if (auto e = makeHostDirs(p.substr(0, slash))) return e;
      if (mkdir(p.c_str(), 0755) == 0) return {};
      err = errno;
    }
  }
  // EEXIST also comes when another process made the folder first, or when a file has that name.
  // Only a folder, or a link to one, counts as success.
  if (err == EEXIST && isDir(p)) return {};
  return errnoError(err);
}

Result<Dir> openDirAtFd(int fd, const std::string& name) {
  // O_DIRECTORY with O_NOFOLLOW: the kernel refuses a link or a non-folder atomically.
  int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return fail<Dir>(lastError());
  return {Dir(backend::adopt, sub), {}};
}

}  // namespace platform::host
