#include "platform/process.h"

#include <utility>

#include "platform/handle_release.h"

namespace platform {

Process::~Process() { backend::releaseProcess(handle_); }

Process::Process(Process&& other) noexcept
    : handle_(std::exchange(other.handle_, -1)), id_(std::exchange(other.id_, 0)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    backend::releaseProcess(handle_);
    handle_ = std::exchange(other.handle_, -1);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

}  // namespace platform
