/*
 * Starts child processes and follows them through an owned handle: startProcess builds the command
 * line and hands the process handle to a Process, whose wait and terminate borrow it.
 */
#include "platform/process.h"

#include <windows.h>

#include "platform/backend.h"
#include "platform/windows/command_line.h"
#include "platform/windows/error.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"

namespace platform {

void ProcessTraits::close(Value handle) { CloseHandle(win::toHandle(handle)); }

// Blocks without a time limit. -1 means no handle or a failed call, but a child that exits with
// 0xFFFFFFFF gives -1 too.
int Process::wait() const {
  if (!valid()) return -1;
  HANDLE h = win::toHandle(handle_.get());
  if (WaitForSingleObject(h, INFINITE) != WAIT_OBJECT_0) return -1;
  DWORD code = 0;
  if (!GetExitCodeProcess(h, &code)) return -1;
  return static_cast<int>(code);
}

void Process::terminate() const {
  if (valid()) TerminateProcess(win::toHandle(handle_.get()), 1);
}

Result<Process> backend::startProcess(const std::string& program, const std::vector<std::string>& args) {
  auto line = win::u16(win::commandLine(program, args));
  // Windows takes the program from the line itself, so a quote inside the name would shift where
  // it ends.
  if (!line || program.empty() || program.find('"') != std::string::npos)
    return fail<Process>(win::win32Error(ERROR_INVALID_NAME));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  // No application name: a bare program name is searched for the way a command line is.
  if (!CreateProcessW(nullptr, line->data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
    return fail<Process>(win::lastError());
  // Closing the thread handle does not stop the thread.
  CloseHandle(info.hThread);
  return {Process(ScopedHandle<ProcessTraits>(backend::adopt, win::toNative(info.hProcess)), info.dwProcessId), {}};
}

}  // namespace platform
