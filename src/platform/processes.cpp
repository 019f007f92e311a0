/*
 * Passes on the backend's process list, or the injected error when there is one.
 */
#include "platform/processes.h"

#include "platform/backend.h"
#include "platform/fault.h"

namespace platform {

Result<std::vector<RunningProcess>> runningProcesses() {
  if (auto e = fault::check(fault::Op::listProcesses, "")) return fail<std::vector<RunningProcess>>(e);
  return backend::runningProcesses();
}

}  // namespace platform
