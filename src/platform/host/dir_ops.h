#pragma once
// The handle-relative folder calls, without failure injection or the entry name check:
// the neutral front adds them, and the trash code uses these directly on listed names.
#include <string>
#include <vector>

#include "platform/fs.h"

namespace platform::host {

inline int fdOf(const Dir& dir) { return static_cast<int>(dir.get()); }

// Creates the host folder with its missing parents; an existing folder is fine.
Error makeHostDirs(const std::string& hostPath);

// Opens the real folder `name` of the folder fd, never following a link.
Result<Dir> openDirAtFd(int fd, const std::string& name);

// Appends the entries of the folder fd, each from one lstat-like call.
Error listFd(int fd, std::vector<DirEntry>& out);

}  // namespace platform::host
