#pragma once
#include <string_view>

#include "platform/error.h"

namespace platform::host {

// Owns a file descriptor; closes it when it goes.
class UniqueFd {
 public:
  explicit UniqueFd(int fd = -1) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&&) = delete;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  Error close();  // closes now and reports the failure (a delayed write error)

 private:
  int fd_;
};

// Writes all of data, retrying short and interrupted writes.
Error writeAll(int fd, std::string_view data);

}  // namespace platform::host
