#include "platform/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend.h"
#include "platform/host/dir_ops.h"
#include "platform/host/error.h"
#include "platform/host/file_info.h"
#include "platform/host/handle.h"

namespace platform {

Result<OpenFile> backend::openFileAt(const Dir& parent, const std::string& name, ReadPattern pattern) {
  // O_NONBLOCK: a pipe put in the file's place must not hold the open up; it is refused below.
  host::Fd fd =
      host::own(openat(host::fdOf(parent), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ELOOP) return fail<OpenFile>(makeError(Errc::other, "a link, not a file"));
    return fail<OpenFile>(host::lastError());
  }
  struct stat st;
  if (fstat(fd.get(), &st) != 0) return fail<OpenFile>(host::lastError());
  const FileInfo info = host::fileInfo(st);
  if (info.kind != Kind::file) return fail<OpenFile>(makeError(Errc::other, "not a regular file"));
  // Only a hint: a failure changes nothing but the speed.
  (void)posix_fadvise(fd.get(), 0, 0, pattern == ReadPattern::whole ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
  OpenFile file;
  file.handle = ReadHandle(backend::adopt, fd.release());
  file.id = {static_cast<std::uint64_t>(st.st_dev), 0, static_cast<std::uint64_t>(st.st_ino)};
  file.size = info.size;
  file.modMs = info.modMs;
  return {std::move(file), {}};
}

Result<std::size_t> readAt(const ReadHandle& file, std::int64_t offset, std::span<char> buffer) {
  return host::readAllAt(static_cast<int>(file.get()), offset, buffer);
}

}  // namespace platform
