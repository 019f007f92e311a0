#pragma once
// Which files the program must never move to the Recycle Bin: anything below the Windows
// folder, the program folders or the shared program data, anything in or beginning with
// the data folder, and anything directly in a volume's root. Decided by what the file
// system says a file is, not by how a path spells it: a file reached through a link,
// another drive letter or the long-path prefix is the same file, and one that cannot be
// looked at is protected.
#include <optional>
#include <string>
#include <vector>

#include "platform/entry.h"

namespace disk {

// The folders that protect, each as spelled and as the file system resolves it, resolved
// once for a batch of files.
struct Protection {
  std::vector<std::string> below;      // lower case, ending in "\": the system folders
  std::vector<std::string> beginning;  // lower case, no separator added: the data folder
  std::vector<platform::Identity> belowIds;
  std::optional<platform::Identity> dataId;
  std::vector<platform::Identity> driveRootIds;
};
// The system folders that the environment names now, and the program's data folder.
Protection protection(const std::string& dataFolder);

bool isProtected(const std::string& path, const Protection& p);
// The same for an open file that `path` named.
bool isProtected(const std::string& path, const platform::Entry& file, const Protection& p);

}  // namespace disk
