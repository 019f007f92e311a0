#include "platform/browser.h"

#include "platform/host/drive_map.h"
#include "platform/host/search_path.h"
#include "platform/process.h"
#include "platform/system.h"

namespace platform {

std::string findBrowser() {
  for (const char* name : {"microsoft-edge", "google-chrome", "chromium", "brave-browser"}) {
    std::string found = host::findOnPath(name);
    if (found.empty()) continue;
    if (auto windows = host::windowsPath(found)) return *windows;
  }
  return "";
}

void openDefault(const std::string& url) { (void)startProcess("xdg-open", {url}); }  // a failure is ignored

Error relaunchAsAdmin() {
  if (host::findOnPath("pkexec").empty()) return makeError(Errc::notFound, "pkexec is not installed");
  auto exe = executablePath();
  if (!exe.ok()) return exe.error;
  auto hostExe = host::hostPath(exe.value);
  if (!hostExe.ok()) return hostExe.error;
  return startProcess("pkexec", {hostExe.value}).error;
}

}  // namespace platform
