#pragma once
#include <cstdint>
#include <string>

#include "platform/entry.h"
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

// Moves the held file to the Recycle Bin: the very file that was opened, from the folder
// it was opened in. No failure when it has left that folder afterwards. The failures'
// texts are for the user; Errc::denied when what the names now reach is not that file,
// which is then left alone. Windows: once its final path is seen to still reach it, the
// shell moves it by that path (IFileOperation, or SHFileOperationW where the shell cannot
// carry that out, as Wine's), on a thread of its own with a single-threaded COM apartment.
// Host: renamed from its open folder into the trash, with its description in info/, and
// put back should anything else have been moved; a file on another file system than the
// trash is refused as the shell's question declined.
Error recycleFile(const HeldFile& held);

}  // namespace platform
