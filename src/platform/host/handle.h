#pragma once
#include <unistd.h>

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/backend.h"
#include "platform/error.h"
#include "platform/scoped_handle.h"

namespace platform::host {

// A file descriptor.
struct FdTraits {
  using Value = int;
  static constexpr Value invalid() { return -1; }
  static void close(Value fd) { ::close(fd); }
};
using Fd = ScopedHandle<FdTraits>;

inline Fd own(int fd) { return Fd(backend::adopt, fd); }

// Closes now and reports the failure (a delayed write error).
Error closeFd(Fd& fd);

// Writes all of data, retrying short and interrupted writes.
Error writeAll(int fd, std::string_view data);

// Reads into all of buffer from offset on, retrying short and interrupted reads: the bytes
// read, fewer only at the end of the file.
Result<std::size_t> readAllAt(int fd, std::int64_t offset, std::span<char> buffer);

// The path the kernel gives an open descriptor.
Result<std::string> pathOfFd(int fd);

// The whole content of a file named by its host path.
Result<std::string> readHostFile(const std::string& hostPath);

}  // namespace platform::host
