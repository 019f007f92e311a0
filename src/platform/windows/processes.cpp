/*
 * Lists the running processes with parent ids and UTF-8 executable names, walking one snapshot so
 * that processes coming and going do not disturb the loop.
 */
#include "platform/processes.h"

#include <windows.h>
#include <tlhelp32.h>

#include "platform/backend.h"
#include "platform/windows/error.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"

namespace platform {

Result<std::vector<RunningProcess>> backend::runningProcesses() {
  using Out = std::vector<RunningProcess>;
  win::Handle snapshot = win::own(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (!snapshot.valid()) return fail<Out>(win::lastError());
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  Out out;
  for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry))
    out.push_back({entry.th32ProcessID, entry.th32ParentProcessID, win::toUtf8(entry.szExeFile)});
  // The loop ends on FALSE both at the end and on failure; the last error tells them apart, so a
  // partial list is not returned as complete.
  if (GetLastError() != ERROR_NO_MORE_FILES) return fail<Out>(win::lastError());
  return {std::move(out), {}};
}

}  // namespace platform
