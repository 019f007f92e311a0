/*
 * Opens scratch files and reads and writes them at offsets the caller gives; writes use pwrite, so
 * the descriptor's own position does not move.
 */
#include "platform/scratch_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/backend.h"
#include "platform/host/error.h"
#include "platform/host/handle.h"
#include "platform/host/drive_map.h"

namespace platform {

Result<ScratchFile> backend::createScratchFile(const std::string& path) {
  auto mapped = host::hostPath(path);
  if (!mapped.ok()) return fail<ScratchFile>(mapped.error);
  // O_TRUNC empties a file already at this path, and O_NOFOLLOW makes the open fail when the last
  // element is a symbolic link. Mode 0600 counts only for a file created here.
  host::Fd fd = host::own(open(mapped.value().c_str(), O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd.valid()) return fail<ScratchFile>(host::lastError());
  return {ScratchFile(backend::adopt, fd.release()), {}};
}

Error writeScratchAt(const ScratchFile& file, std::int64_t offset, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = pwrite(static_cast<int>(file.get()), data.data(), data.size(), static_cast<off_t>(offset));
    if (n < 0) {
      if (errno == EINTR) continue;
      return host::lastError();
    }
    // pwrite may take fewer bytes than asked, so data and offset advance together.
    data.remove_prefix(static_cast<std::size_t>(n));
    offset += n;
  }
  return {};
}

Result<std::size_t> readScratchAt(const ScratchFile& file, std::int64_t offset, std::span<char> buffer) {
  return host::readAllAt(static_cast<int>(file.get()), offset, buffer);
}

}  // namespace platform
