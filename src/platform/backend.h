#pragma once
// For the backends only: adopting raw handles into their owners, and the calls that the
// neutral front makes once it has done what both backends share.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "platform/scoped_handle.h"

namespace platform {
class Process;
struct DirEntry;
enum class Follow;
struct DirKind;
struct RecycleBinInfo;
struct RecycledItem;
struct Listing;
struct RunningProcess;
enum class RegRoot : std::uint32_t;
using Dir = SystemHandle<DirKind>;
struct EntryKind;
using Entry = SystemHandle<EntryKind>;

// For the neutral front: that `name` names one entry of its folder ("", ".", ".." or a "/"
// in it could reach outside the folder through the calls relative to it).
Error checkEntryName(const std::string& name);
}

namespace platform::backend {

struct Adopt {};
inline constexpr Adopt adopt{};

Result<Process> startProcess(const std::string& program, const std::vector<std::string>& args);
// runningProcesses of processes.h, after failure injection.
Result<std::vector<RunningProcess>> runningProcesses();

// The failure for a code the system gave: host, an errno value; Windows, an ERROR_ code.
Error systemError(int code);

// The folder and file calls of fs.h, after failure injection and the entry name check.
Result<Dir> openDir(const std::string& path, Follow follow);
Result<Dir> openDirAt(const Dir& parent, const std::string& name);
Error listDir(const Dir& dir, std::vector<DirEntry>& out);
Error removeFileAt(const Dir& parent, const std::string& name);
Error removeDirAt(const Dir& parent, const std::string& name);
Error writeFileDurable(const std::string& path, const std::string& data);
Error renameReplace(const std::string& from, const std::string& to);

// listFolder of listing.h, after failure injection, on an emptied listing.
Error listFolder(const Dir& dir, Listing& out);
// listDir's entries from a listing that holds every entry's details.
void appendDirEntries(const Listing& listing, std::vector<DirEntry>& out);

// regSetBinary of registry.h, after failure injection.
Error regSetBinary(RegRoot root, std::string_view path, std::string_view name, std::span<const std::uint8_t> data);

// The calls of entry.h that open, after failure injection and the entry name check.
Result<Entry> openEntryAt(const Dir& parent, const std::string& name);
Result<Dir> holdDir(const std::string& path);
Result<Dir> holdDirAt(const Dir& parent, const std::string& name);

// The Recycle Bin calls of recycle_bin.h, after failure injection.
Result<RecycleBinInfo> queryRecycleBin();
Error emptyRecycleBin();
Result<std::vector<RecycledItem>> listRecycleBin();

}  // namespace platform::backend
