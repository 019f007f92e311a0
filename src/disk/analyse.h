#pragma once
// The folder analysis: one walk of a drive or folder, its sizes by sub-folder and by type,
// and its biggest files.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "disk/biggest.h"
#include "disk/protect.h"
#include "disk/types.h"
#include "files/progress.h"
#include "json/json.h"

namespace disk {

struct DiskEntry {
  std::string Name;
  std::string Path;
  std::int64_t Size = 0;
  std::int64_t Files = 0;
  bool IsDir = false;
};

void to_json(json::Json& j, const DiskEntry& entry);

struct DiskResult {
  std::string Root;
  std::int64_t Total = 0;
  std::int64_t Files = 0;
  std::vector<DiskEntry> Children;  // at most 60, largest first
  std::vector<BigFile> Biggest;     // at most 60, largest first
  std::vector<TypeStat> Types;      // largest first
  std::int64_t Denied = 0;
  std::int64_t Elapsed = 0;  // milliseconds
};

void to_json(json::Json& j, const DiskResult& result);  // empty lists as null

inline constexpr const char* looseFilesName = "Files in this folder";

struct DiskMap;

// Walks everything below the folder once, on `threads` walkers (0: the number that
// VANTLE_DISK_THREADS gives, else one per core), marks the biggest files of all and of
// each type that `protection` covers and makes the others the recyclable set; fills
// `map`, when given, with the folder tree and the biggest files of each type. Progress:
// the files and bytes counted, now and then the folder being walked as the phase, and
// "done". Nothing when the folder cannot be opened. The result and the map are the same
// whatever the number of walkers, apart from the elapsed time.
std::optional<DiskResult> analyse(const std::string& path, const Protection& protection,
                                  const files::Progress& progress, unsigned threads = 0, DiskMap* map = nullptr);

}  // namespace disk
