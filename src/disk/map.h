#pragma once
// The map of an analysis: its folder tree and the largest files of each type. The last
// one is kept for the window's requests after its job has ended, behind a lock of its
// own that is held for nothing but taking or replacing it.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "disk/biggest.h"
#include "disk/tree.h"
#include "disk/types.h"

namespace disk {

struct DiskMap {
  std::string Root;
  std::int64_t Total = 0;
  FolderTree Tree;
  std::array<std::vector<BigFile>, typeNames.size()> ByType;  // at most 60 each, largest first
};

// The least bytes a map shows of a root of `total` bytes: what takes 3 by 3 pixels of a
// map of 1920 by 1080, and never less than a byte.
std::int64_t shownBytes(std::int64_t total);

// {"byType","root","total","tree","types"}: the largest files of each type as lists of
// BigFile (null when none) in the order of "types", the type names; "tree" is the root
// as a folder, [name, bytes, files, type, children...] (type: that of most of its own
// files' bytes, -1 for none), and a file is [name, bytes, type] with the type's index.
// Only what shownBytes() lets through, at most 100,000 folders and files (the largest)
// and 256 levels; the rest of a folder is its bytes less its children's.
void writeMapJSON(const DiskMap& map, const std::function<void(std::string_view)>& write);

void keepMap(DiskMap map);
void forgetMap();
std::shared_ptr<const DiskMap> lastMap();  // null before the first map and after forgetMap()

}  // namespace disk
