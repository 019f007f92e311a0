#pragma once
// Measures (scan) or deletes (clean) one target's files under the safety and age rules.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "cleaner/targets.h"
#include "files/pool.h"
#include "files/progress.h"
#include "json/json.h"
#include "platform/error.h"
#include "platform/fs.h"
#include "platform/recycle_bin.h"

namespace cleaner {

// A scan measures; a clean deletes.
enum class Mode { scan, clean };

struct TargetResult {
  std::string ID;
  std::string Name;
  std::int64_t Bytes = 0;    // found, or freed
  std::int64_t Files = 0;    // found, or deleted (Recycle Bin: items)
  // Files that could not be deleted, and (in a scan too) folders that could not be looked
  // into for another reason than permission, or target paths that are no real folder.
  std::int64_t Skipped = 0;
  bool Denied = false;  // a folder of the target, at any depth, was refused to us
  std::int64_t Kept = 0;  // files that keep rules kept: neither counted nor deleted
  std::string Note;       // for the user, such as "Close Chrome first."
};

// "kept" only when not 0, "note" only when not empty.
void to_json(json::Json& j, const TargetResult& result);

// What the user's preference makes of the targets' age limits.
struct AgePolicy {
  bool OldTempOnly = false;  // the temp targets keep files younger than 24 hours
};

// The environment variable that sets how many threads a target's walks use (1: one
// folder at a time, in name order).
inline constexpr std::string_view threadsSetting = "VANTLE_CLEAN_THREADS";

class Keeper;
class TargetRecorder;

// Never fails; feeds the progress counters file by file and leaves the phase alone. What
// the keeper keeps is left alone; every file that the age and type rules let go, kept or
// not, goes to the recorder when there is one (a scan's preview). The folders of a "dirs"
// target are walked and emptied on `threads`.
TargetResult processTarget(const Target& target, Mode mode, const AgePolicy& policy, const Keeper& keep,
                           TargetRecorder* record, const files::Progress& progress, files::Threads threads = {});
// The same on what the target's Paths() gave a moment ago: its folders, or its patterns.
TargetResult processTarget(const Target& target, const files::PathList& paths, Mode mode, const AgePolicy& policy,
                           const Keeper& keep, TargetRecorder* record, const files::Progress& progress,
                           files::Threads threads = {});

// The target's minimum file age under the policy.
std::chrono::milliseconds effectiveAge(const Target& target, const AgePolicy& policy);

// Deletes the file `name` of the open folder (see platform::removeFileAt for a read-only
// one). A file that is already gone counts as deleted.
platform::Error removeFile(const platform::Dir& parent, const std::string& name);

// The files that a "files" target's patterns match, each once (letter case ignored).
files::PathList expandFiles(const Target& target);

// All drives' Recycle Bins; zeros when they cannot be measured.
platform::RecycleBinInfo recycleBinInfo();

}  // namespace cleaner
