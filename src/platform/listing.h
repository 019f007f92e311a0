#pragma once
// Listing a whole folder in one go, for walks over entire drives: each entry's name,
// size, last-write time, attributes and reparse tag, into buffers that are reused from
// one folder to the next, so that nothing is allocated per entry.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs.h"

namespace platform {

// Windows file attributes and reparse tags. The host backend describes its entries with
// them too: a symbolic link as a symbolic-link reparse point, a socket, pipe or device
// as the reparse point Windows gives such an entry, and a folder on which another file
// system is mounted, where the listing shows it, as a mount point.
namespace attr {
constexpr std::uint32_t directory = 0x10;
constexpr std::uint32_t device = 0x40;
constexpr std::uint32_t normal = 0x80;
constexpr std::uint32_t reparsePoint = 0x400;
constexpr std::uint32_t offline = 0x1000;
constexpr std::uint32_t recallOnOpen = 0x40000;
constexpr std::uint32_t recallOnDataAccess = 0x400000;
}  // namespace attr

namespace tag {
constexpr std::uint32_t mountPoint = 0xA0000003;
constexpr std::uint32_t symlink = 0xA000000C;
constexpr std::uint32_t dedup = 0x80000013;
constexpr std::uint32_t cloud = 0x9000001A;
constexpr std::uint32_t afUnix = 0x80000023;
constexpr std::uint32_t lxFifo = 0x80000024;
constexpr std::uint32_t lxCharDevice = 0x80000025;
constexpr std::uint32_t lxBlockDevice = 0x80000026;
constexpr std::uint32_t nameSurrogate = 0x20000000;  // the bit of links, junctions, mount points
}  // namespace tag

struct ListedEntry {
  std::uint32_t nameOffset = 0;  // into Listing::names
  std::uint32_t nameSize = 0;
  std::uint32_t attrs = 0;
  std::uint32_t tag = 0;     // with attr::reparsePoint: the reparse tag
  bool known = true;         // false when the entry's details could not be read
  std::int64_t size = 0;     // logical length; not filled for folders on the host
  std::int64_t modMs = 0;    // Unix milliseconds; not filled for folders on the host
};

struct Listing {
  // Host: the file system the folder lies on; a sub-folder on another one is a mount
  // point, which its parent's listing cannot tell. Windows: 0 (mount points are listed
  // as reparse points).
  std::uint64_t volume = 0;
  std::vector<ListedEntry> entries;
  std::string names;          // the entries' names, UTF-8, back to back
  std::vector<char> scratch;  // the backend's own buffer

  std::string_view name(const ListedEntry& e) const { return {names.data() + e.nameOffset, e.nameSize}; }
  void clear() {
    entries.clear();
    names.clear();
  }
  // For the backends: adds the entry whose name they appended to `names` from nameStart.
  void add(ListedEntry e, std::size_t nameStart) {
    e.nameOffset = static_cast<std::uint32_t>(nameStart);
    e.nameSize = static_cast<std::uint32_t>(names.size() - nameStart);
    entries.push_back(e);
  }
};

// The kind of an entry with these attributes and, for a reparse point, this tag.
Kind kindOf(std::uint32_t attrs, std::uint32_t tag);
// The entry as listDir gives it.
FileInfo infoOf(const ListedEntry& e);

// Replaces the listing's entries with those of the open folder, "." and ".." left out, in
// no particular order. An error means the listing stopped early; what was read is kept.
// Failure injection: fault::Op::listDir (""), and fault::Op::placeholder per name.
Error listFolder(const Dir& dir, Listing& out);

}  // namespace platform
