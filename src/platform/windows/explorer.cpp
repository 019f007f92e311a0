#include "platform/explorer.h"

#include <windows.h>

#include "platform/windows/error.h"
#include "platform/windows/handle.h"
#include "platform/windows/system_folder.h"
#include "platform/windows/wide.h"

namespace platform {

Error showInExplorer(const std::string& path) {
  // Explorer parses its own command line: "/select," and the quoted path, as they stand.
  auto line = win::u16("explorer.exe /select,\"" + path + "\"");
  // By its full path: a bare name is looked for in this program's folder first.
  const std::string explorer = win::windowsProgram("explorer.exe");
  if (explorer.empty()) return win::win32Error(ERROR_PATH_NOT_FOUND);
  auto program = win::u16Path(explorer);
  if (!line || !program) return win::win32Error(ERROR_INVALID_NAME);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program->c_str(), line->data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &info))
    return win::lastError();
  win::Handle process = win::own(info.hProcess), thread = win::own(info.hThread);
  return {};
}

}  // namespace platform
