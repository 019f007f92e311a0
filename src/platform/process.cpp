/*
 * Starts a program through the backend, unless fault injection supplies an error for it, which is
 * returned instead.
 */
#include "platform/process.h"

#include "platform/backend.h"
#include "platform/fault.h"

namespace platform {

Result<Process> startProcess(const std::string& program, const std::vector<std::string>& args) {
  if (auto e = fault::check(fault::Op::startProcess, program)) return fail<Process>(e);
  return backend::startProcess(program, args);
}

}  // namespace platform
