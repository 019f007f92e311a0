#pragma once
// The disk analyser's door: what the program and the other subsystems use of it. The
// drive list, the folder analysis and the protection of files it marks, and the search
// for duplicate files. Its routes and the job "disk" are behind the other door,
// disk/handlers.h.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "disk/analyse.h"
#include "disk/duplicates.h"
#include "disk/protect.h"
#include "json/json.h"

namespace disk {

struct Drive {
  std::string Root;  // C:\ .
  std::string Label;
  std::uint64_t Total = 0;
  std::uint64_t Free = 0;  // all free bytes, not only those available to this user
  bool Removable = false;
};

void to_json(json::Json& j, const Drive& drive);

// Local fixed and removable drives in letter order. Never fails: a drive that cannot be
// examined is left out.
std::vector<Drive> diskList();

// The failure of an analysis or a search for duplicates whose folder cannot be opened.
inline constexpr const char* cannotOpen = "That folder can't be opened.";

// A drive letter, a colon and a separator, or two separators (a share or a device path):
// a full path, as the disk requests take it.
bool isAbsolute(std::string_view path);
// A device path (\\.\, \\?\GLOBALROOT, \??\ and the like), a share or a network drive:
// every disk request refuses them with notLocal. The long form of a local drive's path
// (\\?\C:\...) is none of them.
bool isForeign(std::string_view path);
inline constexpr const char* notLocal = "Vantle only looks at local drives and folders.";

// Writes {"groups":[{"size","files":[{"path","mod"}]}],"wasted","files","unreadable"}
// (no groups as null) a group at a time, so that a long list is never held twice.
void writeDuplicatesJSON(const Duplicates& found, const std::function<void(std::string_view)>& write);

}  // namespace disk
