#pragma once
#include <cstdint>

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

}  // namespace platform
