/*
 * Carries out the path-based file calls on the host. Each function first maps its Windows path to
 * a host path and stops there if no drive covers it, then makes the system calls and turns errno
 * into an error. writeFileDurable truncates its target in place, so a caller whose readers must
 * not see half a file has to write under another name and then call renameReplace.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/fs.h"
#include "platform/host/dir_ops.h"
#include "platform/host/drive_map.h"
#include "platform/host/error.h"
#include "platform/host/file_info.h"
#include "platform/host/handle.h"

namespace platform {

Result<FileInfo> statPath(const std::string& path, Follow follow) {
  auto mapped = host::hostPath(path);
  if (!mapped.ok()) return fail<FileInfo>(mapped.error);
  struct stat st;
  int r = follow == Follow::no ? lstat(mapped.value().c_str(), &st) : stat(mapped.value().c_str(), &st);
  if (r != 0) return fail<FileInfo>(host::lastError());
  return {host::fileInfo(st), {}};
}

// Links are followed, so a dangling link counts as absent, and so does a path that cannot be
// mapped or reached.
bool exists(const std::string& path) {
  auto mapped = host::hostPath(path);
  struct stat st;
  return mapped.ok() && stat(mapped.value().c_str(), &st) == 0;
}

Error makeDirs(const std::string& path) {
  auto mapped = host::hostPath(path);
  if (!mapped.ok()) return mapped.error;
  return host::makeHostDirs(mapped.value());
}

Error makePrivateDir(const std::string& path) {
  auto mapped = host::hostPath(path);
  if (!mapped.ok()) return mapped.error;
  const std::string& dir = mapped.value();
  // Missing parents get the ordinary mode of makeHostDirs; only the last folder is private. A
  // folder directly under / has no parent to make.
  if (std::size_t slash = dir.find_last_of('/'); slash != std::string::npos && slash > 0)
    if (auto e = host::makeHostDirs(dir.substr(0, slash))) return e;
  // The umask can only take bits away from 0700, so a new folder needs no further check.
  if (mkdir(dir.c_str(), 0700) == 0) return {};
  // EEXIST is not yet success: the name may belong to a file, or to a folder that is open to
  // others.
  if (errno != EEXIST) return host::lastError();
  struct stat st;
  if (stat(dir.c_str(), &st) != 0) return host::lastError();
  if (!S_ISDIR(st.st_mode)) return host::errnoError(ENOTDIR);
  // Another account's folder (this process running as root, say) is left as it is.
  if (st.st_uid == geteuid() && (st.st_mode & 077) != 0 && chmod(dir.c_str(), st.st_mode & 0700) != 0)
    return host::lastError();
  return {};
}

Result<std::string> readFile(const std::string& path) {
  auto mapped = host::hostPath(path);
  if (!mapped.ok()) return fail<std::string>(mapped.error);
  return host::readHostFile(mapped.value());
}

Error backend::writeFileDurable(const std::string& path, const std::string& data) {
  auto mapped = host::hostPath(path);
  if (!mapped.ok()) return mapped.error;
  host::Fd fd = host::own(open(mapped.value().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  if (!fd.valid()) return host::lastError();
  // A file that was there before keeps its mode otherwise.
  if (fchmod(fd.get(), 0600) != 0) return host::lastError();
  if (auto e = host::writeAll(fd.get(), data)) return e;
  // close alone does not wait for the disk, so the data is synced before success can be reported.
  if (fsync(fd.get()) != 0) return host::lastError();
  return host::closeFd(fd);
}

Error backend::renameReplace(const std::string& from, const std::string& to) {
  auto src = host::hostPath(from);
  if (!src.ok()) return src.error;
  auto dst = host::hostPath(to);
  if (!dst.ok()) return dst.error;
  // rename replaces an existing target in one step, but only within one file system; drives on
  // different mounts make it fail.
  if (rename(src.value().c_str(), dst.value().c_str()) != 0) return host::lastError();
  return {};
}

Error setModTime(const std::string& path, std::int64_t modMs) {
  auto mapped = host::hostPath(path);
  if (!mapped.ok()) return mapped.error;
  std::int64_t sec = modMs / 1000, ms = modMs % 1000;
  // Division rounds toward zero, yet tv_nsec must not be negative. For modMs -1500, sec -1 and ms
  // -500 become sec -2 and ms 500, the same moment.
  if (ms < 0) {
    sec -= 1;
    ms += 1000;
  }
  struct timespec t{static_cast<time_t>(sec), static_cast<long>(ms * 1000000)};
  // The first element is the access time, which is set to the same moment.
  struct timespec times[2] = {t, t};
  if (utimensat(AT_FDCWD, mapped.value().c_str(), times, 0) != 0) return host::lastError();
  return {};
}

}  // namespace platform
