#pragma once
// The cleanup catalogue: the fixed, ordered list of targets the cleaner works on.
#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/known_folders.h"
#include "json/json.h"

namespace cleaner {

enum class TargetGroup { windows, browsers, apps };
// What a target's paths name: folders to empty, file patterns, or nothing (the Recycle Bin).
enum class TargetKind { dirs, files, recycle };

std::string_view groupName(TargetGroup group);  // "windows", "browsers", "apps"

struct Target {
  std::string ID;
  TargetGroup Group = TargetGroup::windows;
  std::string Name;
  std::string Desc;
  std::string Icon;
  bool Default = false;
  bool Admin = false;
  std::string Warn;   // left out of the JSON when empty
  TargetKind Kind = TargetKind::dirs;
  files::PathsFn Paths;  // empty for the Recycle Bin
  std::chrono::milliseconds MinAge{0};
  bool TempAge = false;  // the OldTempOnly preference applies

  // Whether the target has something on this machine, at the moment of the call.
  bool available() const;
};

// Members in declaration order, "warn" only when not empty; the engine's fields are
// not written.
void to_json(json::Json& j, const Target& target);

// The catalogue, built once during start-up and read-only afterwards.
class Catalogue {
 public:
  Catalogue() = default;
  explicit Catalogue(std::vector<Target> targets) : targets_(std::move(targets)) {}

  const std::vector<Target>& targets() const { return targets_; }
  // Exact, case-sensitive id match; nullptr when absent.
  const Target* find(const std::string& id) const;

 private:
  std::vector<Target> targets_;
};

// Whether the listing shows the target: Windows targets only while available, the others
// always (they are in the catalogue only when present at start-up).
bool listed(const Target& target);

// The targets of this machine, their roots taken from the environment now.
Catalogue buildCatalogue();

}  // namespace cleaner
