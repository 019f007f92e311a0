#include "platform/listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend.h"
#include "platform/host/dir_ops.h"
#include "platform/host/error.h"
#include "platform/host/file_info.h"

namespace platform {
namespace {

using host::Detail;

constexpr std::size_t scratchBytes = 64 * 1024;

bool isDotOrDotDot(const char* n) { return n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)); }

std::uint32_t specialTag(unsigned type) {
  switch (type) {
    case DT_LNK: return tag::symlink;
    case DT_SOCK: return tag::afUnix;
    case DT_FIFO: return tag::lxFifo;
    case DT_CHR: return tag::lxCharDevice;
    case DT_BLK: return tag::lxBlockDevice;
    default: return 0;
  }
}

unsigned typeOf(mode_t mode) {
  if (S_ISREG(mode)) return DT_REG;
  if (S_ISDIR(mode)) return DT_DIR;
  if (S_ISLNK(mode)) return DT_LNK;
  if (S_ISSOCK(mode)) return DT_SOCK;
  if (S_ISFIFO(mode)) return DT_FIFO;
  if (S_ISCHR(mode)) return DT_CHR;
  return DT_BLK;
}

void describe(ListedEntry& e, unsigned type, bool mounted) {
  if (std::uint32_t t = specialTag(type)) {
    e.attrs = attr::reparsePoint;
    e.tag = t;
  } else if (type == DT_DIR) {
    e.attrs = attr::directory | (mounted ? attr::reparsePoint : 0);
    e.tag = mounted ? tag::mountPoint : 0;
  } else {
    e.attrs = attr::normal;
  }
}

// Fills the entry from its name; false when its details could not be read (errno says
// why). A mount point is told only to the analysis: listDir gives a folder as stat does.
bool readEntry(int fd, const dev_t folderDevice, const dirent64& d, Detail detail, ListedEntry& e) {
  unsigned type = d.d_type;
  // The analysis needs no details of links, special files and folders; files (and entries
  // of a file system that does not say what they are) are looked at without following them.
  if (detail == Detail::every || (specialTag(type) == 0 && type != DT_DIR)) {
    struct stat st;
    if (fstatat(fd, d.d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    type = typeOf(st.st_mode);
    if (detail == Detail::every || type == DT_REG) {
      e.size = st.st_size;
      e.modMs = host::unixMs(st.st_mtim);
    }
    describe(e, type, detail == Detail::listing && type == DT_DIR && st.st_dev != folderDevice);
    return true;
  }
  describe(e, type, false);
  return true;
}

}  // namespace

Error host::listFd(int fd, Listing& out, std::span<char> buffer, Detail detail) {
  struct stat self;
  if (fstat(fd, &self) != 0 || lseek(fd, 0, SEEK_SET) < 0) return host::lastError();
  out.volume = self.st_dev;
  for (;;) {
    ssize_t n = getdents64(fd, buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return host::lastError();
    }
    if (n == 0) return {};
    for (ssize_t off = 0; off < n;) {
      const auto* d = reinterpret_cast<const dirent64*>(buffer.data() + off);
      off += d->d_reclen;
      if (isDotOrDotDot(d->d_name)) continue;
      ListedEntry e;
      if (!readEntry(fd, self.st_dev, *d, detail, e)) {
        if (errno == ENOENT) continue;  // removed since the folder was read
        if (detail == Detail::every) return host::lastError();
        e.known = false;
        describe(e, d->d_type, false);
      }
      std::size_t start = out.names.size();
      out.names += d->d_name;
      out.add(e, start);
    }
  }
}

Error host::listFd(int fd, std::vector<DirEntry>& out) {
  alignas(8) char buffer[32 * 1024];  // on the stack: no allocation per folder
  Listing listing;
  Error e = listFd(fd, listing, buffer, Detail::every);
  backend::appendDirEntries(listing, out);
  return e;
}

Error backend::listFolder(const Dir& dir, Listing& out) {
  if (out.scratch.size() < scratchBytes) out.scratch.resize(scratchBytes);
  return host::listFd(host::fdOf(dir), out, out.scratch, host::Detail::listing);
}

Error backend::listDir(const Dir& dir, std::vector<DirEntry>& out) { return host::listFd(host::fdOf(dir), out); }

}  // namespace platform
