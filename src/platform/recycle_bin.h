#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/entry.h"
#include "platform/error.h"

namespace platform {

struct RecycleBinInfo {
  std::int64_t size = 0;   // bytes of all recycled items
  std::int64_t items = 0;  // number of recycled items
};

// An item of the Recycle Bin as the shell lists it.
struct RecycledItem {
  std::string name;             // as the shell shows it
  std::string from;             // the folder it was deleted from; "" when not known
  std::int64_t size = 0;        // bytes, a folder's all it holds; -1 when the shell does not say
  std::int64_t deletedMs = 0;   // when it was deleted, Unix milliseconds; 0 when not known
};

// Windows: SHQueryRecycleBinW and SHEmptyRecycleBinW over all drives.
// Host: the user's freedesktop trash ($XDG_DATA_HOME/Trash, or ~/.local/share/Trash).
Result<RecycleBinInfo> queryRecycleBin();
Error emptyRecycleBin();
// The items of every drive's Recycle Bin, in no particular order. Windows: the shell's
// Recycle Bin folder, each item's name, original location, size and date deleted as its
// columns give them. Host: the entries of Trash/files, each with the Path= and
// DeletionDate= of its description in Trash/info. Failure injection:
// fault::Op::queryRecycleBin ("").
Result<std::vector<RecycledItem>> listRecycleBin();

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
