/*
 * Closes and writes descriptors while reporting failures to the caller.
 */
#include "platform/host/fd.h"

#include <unistd.h>

#include <cerrno>

#include "platform/host/errno_error.h"

namespace platform::host {

Error closeFd(Fd& fd) {
  // The descriptor is released before the close, so the owner will not close it a second time,
  // even after a failure.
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

}  // namespace platform::host
