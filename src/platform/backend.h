#pragma once
// For the backends only: adopting raw handles into their owners, and the calls that the
// neutral front makes once it has done what both backends share.
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/scoped_handle.h"

namespace platform {
class Process;
}

namespace platform::backend {

struct Adopt {};
inline constexpr Adopt adopt{};

Result<Process> startProcess(const std::string& program, const std::vector<std::string>& args);

}  // namespace platform::backend
