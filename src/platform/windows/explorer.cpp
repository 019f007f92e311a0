#include "platform/explorer.h"

#include <windows.h>

#include "platform/env.h"
#include "platform/path.h"
#include "platform/windows/handle.h"
#include "platform/windows/error.h"
#include "platform/windows/wide.h"

namespace platform {

Error showInExplorer(const std::string& path) {
  // Explorer parses its own command line: "/select," and the quoted path, as they stand.
  auto line = win::u16("explorer.exe /select,\"" + path + "\"");
  const std::string systemRoot = getEnv("SystemRoot");
  // Without the Windows folder, the bare name is looked up the way CreateProcessW does.
  auto program = win::u16Path(systemRoot.empty() ? "" : joinPath(systemRoot, "explorer.exe"));
  if (!line || !program) return win::win32Error(ERROR_INVALID_NAME);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION info{};
  if (!CreateProcessW(program->empty() ? nullptr : program->c_str(), line->data(), nullptr, nullptr, FALSE, 0,
                      nullptr, nullptr, &startup, &info))
    return win::lastError();
  win::Handle process = win::own(info.hProcess), thread = win::own(info.hThread);
  return {};
}

}  // namespace platform
