#include "disk/protect.h"

#include "files/known_folders.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/text.h"
#include "service/data_dir.h"

namespace disk {
namespace {

std::string cleanLower(const std::string& path) { return platform::lowerCase(platform::cleanPath(path)); }

bool belowSystemFolder(const std::string& t) {
  for (std::string_view name : files::systemFolders) {
    std::string value = platform::getEnv(name);
    if (value.empty()) continue;
    // Ends in a separator, so the folder itself and its namesakes (C:\WindowsOld) are not matched.
    if (t.starts_with(cleanLower(value) + "\\")) return true;
  }
  return false;
}

bool inVolumeRoot(const std::string& t) {
  return platform::dirName(t) == std::string(platform::volumeName(t)) + "\\";
}

}  // namespace

bool isProtected(const std::string& path) {
  const std::string t = cleanLower(path);
  // No separator after the data folder: its namesakes beside it are protected too.
  return belowSystemFolder(t) || t.starts_with(platform::lowerCase(service::dataDir())) || inVolumeRoot(t);
}

}  // namespace disk
