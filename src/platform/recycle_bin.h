#pragma once
#include <cstdint>
#include <string>

#include "platform/error.h"

namespace platform {

struct RecycleBinInfo {
  std::int64_t size = 0;   // bytes of all recycled items
  std::int64_t items = 0;  // number of recycled items
};

// Windows: SHQueryRecycleBinW and SHEmptyRecycleBinW over all drives.
// Host: the user's freedesktop trash ($XDG_DATA_HOME/Trash, or ~/.local/share/Trash).
Result<RecycleBinInfo> queryRecycleBin();
Error emptyRecycleBin();

// Moves one file to the Recycle Bin; no failure when it is gone afterwards. The failures'
// texts are for the user. Windows: SHFileOperationW, on a thread of its own with a
// single-threaded COM apartment. Host: into the trash, with its description in info/; a
// file on another file system than the trash is refused as the shell's question declined.
Error recycleFile(const std::string& path);

}  // namespace platform
