#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform {

// A started child process. Closing the object neither waits for nor ends the process.
class Process {
 public:
  Process() = default;
  Process(std::intptr_t handle, std::int64_t id) : handle_(handle), id_(id) {}
  ~Process();
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  bool valid() const { return id_ != 0; }
  std::intptr_t native() const { return handle_; }
  std::int64_t id() const { return id_; }

  int wait() const;        // blocks until the process ends; its exit status
  void terminate() const;  // may be called from another thread while wait() blocks

 private:
  std::intptr_t handle_ = -1;
  std::int64_t id_ = 0;
};

// Starts `program` with each argument passed as one argument (quoted as needed).
Result<Process> startProcess(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform
