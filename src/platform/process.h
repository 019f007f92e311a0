#pragma once
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/error.h"
#include "platform/scoped_handle.h"

namespace platform {

// Closing a process handle neither waits for the process nor ends it.
struct ProcessTraits {
  using Value = std::intptr_t;  // host: a pidfd, -1 when the system has none
  static constexpr Value invalid() { return -1; }
  static void close(Value handle);
};

// A started child process.
class Process {
 public:
  Process() = default;
  Process(ScopedHandle<ProcessTraits> handle, std::int64_t id) : handle_(std::move(handle)), id_(id) {}
  Process(Process&& other) noexcept : handle_(std::move(other.handle_)), id_(std::exchange(other.id_, 0)) {}
  Process& operator=(Process&& other) noexcept {
    handle_ = std::move(other.handle_);
    id_ = std::exchange(other.id_, 0);
    return *this;
  }

  bool valid() const { return id_ != 0; }
  std::int64_t id() const { return id_; }

  int wait() const;        // blocks until the process ends; its exit status
  void terminate() const;  // may be called from another thread while wait() blocks

 private:
  ScopedHandle<ProcessTraits> handle_;
  std::int64_t id_ = 0;
};

// Starts `program` with each argument passed as one argument (quoted as needed).
Result<Process> startProcess(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform
