/*
 * Does the descriptor work beneath the file code: closing, complete reads and writes, and finding
 * the path of an open descriptor. The loops retry interrupted calls and carry on after short
 * transfers, so a write that succeeds has written everything. Positioned reads stop early only at
 * the end of the file or on an error.
 */
#include "platform/host/handle.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>

#include "platform/host/error.h"

namespace platform {

void closeSystemHandle(std::intptr_t handle) { ::close(static_cast<int>(handle)); }

}  // namespace platform

namespace platform::host {

Error closeFd(Fd& fd) {
  // Linux gives up the number even when close fails, and another open may already have reused it;
  // releasing first keeps the Fd from closing it again.
  if (::close(fd.release()) != 0) return lastError();
  return {};
}

Error writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return lastError();
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return {};
}

Result<std::size_t> readAllAt(int fd, std::int64_t offset, std::span<char> buffer) {
  std::size_t done = 0;
  while (done < buffer.size()) {
    // pread leaves the descriptor's own position alone, so reads at different offsets do not
    // disturb each other.
    ssize_t n = pread(fd, buffer.data() + done, buffer.size() - done,
                      static_cast<off_t>(offset + static_cast<std::int64_t>(done)));
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail<std::size_t>(lastError());
    }
    // The end of the file is no error, just a smaller count: 100 bytes asked for at offset 950 of
    // a 1000-byte file return 50.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return {done, {}};
}

Result<std::string> pathOfFd(int fd) {
  char buf[PATH_MAX];
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  ssize_t n = readlink(self.c_str(), buf, sizeof buf);
  if (n < 0) return fail<std::string>(lastError());
  // readlink cuts a long path without saying so, so a completely filled buffer is treated as too
  // long.
  if (n == sizeof buf) return fail<std::string>(errnoError(ENAMETOOLONG));
  return {std::string(buf, static_cast<std::size_t>(n)), {}};
}

Result<std::string> readHostFile(const std::string& hostPath) {
  Fd fd = own(open(hostPath.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd.valid()) return fail<std::string>(lastError());
  Result<std::string> r;
  char buf[64 * 1024];
  for (;;) {
    ssize_t n = read(fd.get(), buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail<std::string>(lastError());
    }
    // Reading until the end, without asking for the size, also works for files that report a size
    // of 0, as many in /proc do.
    if (n == 0) return r;
    r.value().append(buf, static_cast<size_t>(n));
  }
}

}  // namespace platform::host
