#include "platform/browser.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <knownfolders.h>

#include <vector>

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/system.h"
#include "platform/windows/com.h"
#include "platform/windows/error.h"
#include "platform/windows/system_folder.h"
#include "platform/windows/wide.h"

namespace platform {

namespace {

// A known folder as the system records it; "" when it has none.
std::string knownFolder(REFKNOWNFOLDERID id) {
  PWSTR path = nullptr;
  HRESULT hr = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
  std::string folder = SUCCEEDED(hr) ? win::toUtf8(path) : "";
  CoTaskMemFree(path);
  return folder;
}

// The folders to look for a browser in. An elevated instance takes only the program
// folders, which standard users cannot write, and from the system rather than from the
// environment: a per-user variable could point them at a folder of the user's, and a
// browser planted there would run as administrator.
std::vector<std::string> browserRoots() {
  if (isElevated()) return {knownFolder(FOLDERID_ProgramFilesX86), knownFolder(FOLDERID_ProgramFiles)};
  return {getEnv("ProgramFiles(x86)"), getEnv("ProgramFiles"), getEnv("LOCALAPPDATA")};
}

}  // namespace

std::string findBrowser() {
  static constexpr const char* browsers[] = {
      "Microsoft\\Edge\\Application\\msedge.exe",
      "Google\\Chrome\\Application\\chrome.exe",
      "BraveSoftware\\Brave-Browser\\Application\\brave.exe",
  };
  const std::vector<std::string> roots = browserRoots();
  for (const char* browser : browsers) {
    for (const std::string& folder : roots) {
      if (folder.empty()) continue;
      std::string path = joinPath(folder, browser);
      if (exists(path)) return path;
    }
  }
  return "";
}

Result<std::string> browserAddress(const std::string& url, const std::string&) { return {url, {}}; }

std::vector<std::string> browserExtraArgs() { return {}; }

void openDefault(const std::string& url) {
  // A failure is ignored: the heartbeat watch ends the program when no page ever loads.
  (void)startProcess(win::systemProgram("rundll32.exe"), {"url.dll,FileProtocolHandler", url});
}

Error relaunchAsAdmin() {
  auto exe = executablePath();
  if (!exe.ok()) return exe.error;
  auto file = win::u16(exe.value());
  auto folder = win::u16(dirName(exe.value()));
  if (!file || !folder) return win::win32Error(ERROR_INVALID_NAME);
  win::ComScope com;
  auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"runas", file->c_str(), nullptr, folder->c_str(), SW_SHOWNORMAL));
  if (static_cast<UINT_PTR>(result) > 32) return {};
  return makeError(Errc::other, "elevation failed (" + std::to_string(static_cast<int>(result)) + ")");
}

}  // namespace platform
