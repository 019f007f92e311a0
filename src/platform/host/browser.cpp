#include "platform/browser.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <string_view>

#include "platform/host/drive_map.h"
#include "platform/host/error.h"
#include "platform/host/handle.h"
#include "platform/host/search_path.h"
#include "platform/host/uri_path.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/system.h"

namespace platform {

namespace {

std::string htmlAttribute(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      default: out += c;
    }
  }
  return out;
}

// The folder made, or kept, for this user alone (0700), and held open so that the page
// goes into this very folder.
Result<host::Fd> privateFolder(const std::string& hostDir) {
  if (mkdir(hostDir.c_str(), 0700) != 0 && errno != EEXIST) return fail<host::Fd>(host::lastError());
  host::Fd dir = host::own(open(hostDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir.valid()) return fail<host::Fd>(host::lastError());
  struct stat st;
  if (fstat(dir.get(), &st) != 0) return fail<host::Fd>(host::lastError());
  if ((st.st_mode & 077) != 0 && fchmod(dir.get(), 0700) != 0) return fail<host::Fd>(host::lastError());
  return {std::move(dir), {}};
}

// Written beside the page and renamed over it: a browser never reads half a page.
Error writePrivateFile(const host::Fd& dir, const std::string& name, std::string_view data) {
  const std::string tmp = name + ".tmp";
  if (unlinkat(dir.get(), tmp.c_str(), 0) != 0 && errno != ENOENT) return host::lastError();
  host::Fd out = host::own(openat(dir.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid()) return host::lastError();
  if (auto e = host::writeAll(out.get(), data)) return e;
  if (auto e = host::closeFd(out)) return e;
  if (renameat(dir.get(), tmp.c_str(), dir.get(), name.c_str()) != 0) return host::lastError();
  return {};
}

bool rootAloneChanges(const std::string& entry) {
  struct stat st;
  if (lstat(entry.c_str(), &st) != 0 || st.st_uid != 0) return false;
  return S_ISLNK(st.st_mode) || (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Whether no one but root can change what runs at this host path: every entry on the way,
// as named and as resolved, belongs to root and (links apart) is writable by no one else.
bool rootOnly(const std::string& path) {
  auto chain = [](const std::string& p) {
    if (!rootAloneChanges("/")) return false;
    for (size_t slash = p.find('/', 1);; slash = p.find('/', slash + 1)) {
      if (!rootAloneChanges(p.substr(0, slash))) return false;
      if (slash == std::string::npos) return true;
    }
  };
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  return resolved && chain(path) && chain(resolved.get());
}

}  // namespace

Result<std::string> browserAddress(const std::string& url, const std::string& page) {
  auto file = host::hostPath(page);
  auto folder = host::hostPath(dirName(page));
  if (!file.ok() || !folder.ok()) return fail<std::string>(file.ok() ? folder.error : file.error);
  auto dir = privateFolder(folder.value());
  if (!dir.ok()) return fail<std::string>(dir.error);
  const std::string html = "<!DOCTYPE html>\n<meta charset=\"utf-8\">\n<title>Vantle</title>\n"
                           "<meta http-equiv=\"refresh\" content=\"0; url=" + htmlAttribute(url) + "\">\n";
  if (auto e = writePrivateFile(dir.value(), baseName(page), html)) return fail<std::string>(e);
  return {"file://" + host::uriPath(file.value()), {}};
}

std::string findBrowser() {
  for (const char* name : {"microsoft-edge", "google-chrome", "chromium", "brave-browser"}) {
    // As root, a browser that another user could have put or changed would run as root.
    std::string found = host::findOnPath(name, isElevated() ? rootOnly : nullptr);
    if (found.empty()) continue;
    if (auto windows = host::windowsPath(found)) return *windows;
  }
  return "";
}

std::vector<std::string> browserExtraArgs() {
  if (!isElevated()) return {};
  writeStderr("Vantle runs as root: the app window's browser starts with --no-sandbox.\n");
  return {"--no-sandbox"};
}

void openDefault(const std::string& url) { (void)startProcess("xdg-open", {url}); }  // a failure is ignored

Error relaunchAsAdmin() {
  if (host::findOnPath("pkexec").empty()) return makeError(Errc::notFound, "pkexec is not installed");
  auto exe = executablePath();
  if (!exe.ok()) return exe.error;
  auto hostExe = host::hostPath(exe.value());
  if (!hostExe.ok()) return hostExe.error;
  return startProcess("pkexec", {hostExe.value()}).error;
}

}  // namespace platform
