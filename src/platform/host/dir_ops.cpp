#include "platform/host/dir_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend.h"
#include "platform/host/error.h"
#include "platform/host/file_info.h"

namespace platform::host {
namespace {

bool isDotOrDotDot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

bool isDir(const std::string& hostPath) {
  struct stat st;
  return stat(hostPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

Error makeHostDirs(const std::string& p) {
  if (mkdir(p.c_str(), 0755) == 0) return {};
  int err = errno;
  if (err == ENOENT) {
    size_t slash = p.find_last_of('/');
    if (slash != std::string::npos && slash > 0) {
      if (auto e = makeHostDirs(p.substr(0, slash))) return e;
      if (mkdir(p.c_str(), 0755) == 0) return {};
      err = errno;
    }
  }
  if (err == EEXIST && isDir(p)) return {};
  return errnoError(err);
}

Result<Dir> openDirAtFd(int fd, const std::string& name) {
  // O_DIRECTORY with O_NOFOLLOW: the kernel refuses a link or a non-folder atomically.
  int sub = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (sub < 0) return fail<Dir>(lastError());
  return {Dir(backend::adopt, sub), {}};
}

Error listFd(int fd, std::vector<DirEntry>& out) {
  if (lseek(fd, 0, SEEK_SET) < 0) return lastError();
  alignas(8) char buf[32 * 1024];
  for (;;) {
    ssize_t n = getdents64(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    if (n == 0) return {};
    for (ssize_t off = 0; off < n;) {
      const auto* d = reinterpret_cast<const struct dirent64*>(buf + off);
      off += d->d_reclen;
      if (isDotOrDotDot(d->d_name)) continue;
      struct stat st;
      if (fstatat(fd, d->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // removed since it was read
        return lastError();
      }
      out.push_back(DirEntry{d->d_name, fileInfo(st)});
    }
  }
}

}  // namespace platform::host
