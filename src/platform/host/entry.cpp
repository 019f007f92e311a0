/*
 * Holds files, links and folders by descriptor and tells what they are and where they now lie.
 * Entries are opened with O_PATH, which allows stat and path queries without read permission on
 * the entry, but no reading of its contents. The queries for Entry and Dir share the same helpers,
 * as both come down to a descriptor.
 */
#include "platform/entry.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/backend.h"
#include "platform/host/dir_ops.h"
#include "platform/host/drive_map.h"
#include "platform/host/error.h"
#include "platform/host/file_info.h"
#include "platform/host/handle.h"

namespace platform {
namespace {

int fdOf(const Entry& entry) { return static_cast<int>(entry.get()); }

// Call this directly on the result of open or openat: a negative fd is explained by the errno that
// call left behind.
Result<Entry> adoptEntry(int fd) {
  if (fd < 0) return fail<Entry>(host::lastError());
  return {Entry(backend::adopt, fd), {}};
}

Result<Identity> identityOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return fail<Identity>(host::lastError());
  // Inode numbers repeat across file systems, so the device is part of the identity.
  return {Identity{static_cast<std::uint64_t>(st.st_dev), 0, static_cast<std::uint64_t>(st.st_ino)}, {}};
}

Result<std::string> finalPathOf(int fd) {
  struct stat st;
  if (fstat(fd, &st) != 0) return fail<std::string>(host::lastError());
  // Once the last name is gone, the kernel's text for the descriptor ends in " (deleted)" and
  // would pass for a real path, so the link count is checked first.
  if (st.st_nlink == 0) return fail<std::string>(makeError(Errc::notFound, "deleted"));
  // The kernel follows renames, so this is the present path and not the one used for opening.
  auto kernel = host::pathOfFd(fd);
  if (!kernel.ok()) return kernel;
  auto windows = host::windowsPath(kernel.value());
  if (!windows) return fail<std::string>(makeError(Errc::notFound, "not on a mapped drive"));
  return {*windows, {}};
}

}  // namespace

Result<Entry> openEntry(const std::string& path, Follow follow) {
  auto mapped = host::hostPath(path);
  if (!mapped.ok()) return fail<Entry>(mapped.error);
  // O_PATH together with O_NOFOLLOW opens a link itself, where O_NOFOLLOW alone would fail on it.
  return adoptEntry(open(mapped.value().c_str(), O_PATH | O_CLOEXEC | (follow == Follow::no ? O_NOFOLLOW : 0)));
}

Result<Entry> backend::openEntryAt(const Dir& parent, const std::string& name) {
  return adoptEntry(openat(host::fdOf(parent), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
}

Result<FileInfo> entryInfo(const Entry& entry) {
  struct stat st;
  if (fstat(fdOf(entry), &st) != 0) return fail<FileInfo>(host::lastError());
  return {host::fileInfo(st), {}};
}

Result<Identity> entryIdentity(const Entry& entry) { return identityOf(fdOf(entry)); }
Result<Identity> dirIdentity(const Dir& dir) { return identityOf(host::fdOf(dir)); }

Result<std::string> finalPath(const Entry& entry) { return finalPathOf(fdOf(entry)); }
Result<std::string> finalPath(const Dir& dir) { return finalPathOf(host::fdOf(dir)); }

// Holding is a plain open here: the descriptor stays with the same folder, but does not stop
// others from renaming or removing it.
Result<Dir> backend::holdDir(const std::string& path) { return backend::openDir(path, Follow::no); }

Result<Dir> backend::holdDirAt(const Dir& parent, const std::string& name) {
  return host::openDirAtFd(host::fdOf(parent), name);
}

}  // namespace platform
