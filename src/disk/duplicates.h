#pragma once
// Finding files of identical content below a folder: groups of copies, the group that
// wastes the most space first.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/progress.h"
#include "json/json.h"
#include "platform/entry.h"

namespace disk {

struct DuplicateFile {
  std::string Path;
  std::int64_t Mod = 0;     // last-write time, Unix milliseconds
  platform::Identity id;    // which file it was when it was read; not written
};

struct DuplicateGroup {
  std::int64_t Size = 0;             // of each copy
  std::vector<DuplicateFile> Files;  // two or more, in path order
};

void to_json(json::Json& j, const DuplicateFile& file);
void to_json(json::Json& j, const DuplicateGroup& group);

struct Duplicates {
  // By the space the copies but one take, largest first; ties in the order of the first path.
  std::vector<DuplicateGroup> Groups;
  std::int64_t Wasted = 0;      // all groups' size times copies less one
  std::int64_t Files = 0;       // files of the minimum size or more that were compared
  std::int64_t Unreadable = 0;  // files that could not be read, folders that could not be listed
  // Not written: the folder searched, cleaned, and what it was when it was listed (none
  // when that could not be told), for finding a copy there again.
  std::string root;
  std::optional<platform::Identity> rootId;
};

inline constexpr std::int64_t defaultMinSize = 1 << 20;

// Walks everything below the folder, links and junctions not followed, and groups the
// files of at least `minSize` bytes (1 at the least; empty files never count) whose
// contents are the same. Hard links of one file are one file, listed by its first path.
// Runs on `threads` threads (0: the number VANTLE_DUP_THREADS gives, else one per
// processor this process may use); the result is the same for any number. Progress:
// the phase "Listing files" while the files found and their bytes are counted, then
// "Comparing contents" while the files and bytes read are, then "done". Nothing when
// the folder cannot be opened.
std::optional<Duplicates> findDuplicates(const std::string& path, std::int64_t minSize, const files::Progress& progress,
                                         unsigned threads = 0);

}  // namespace disk
