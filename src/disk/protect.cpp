#include "disk/protect.h"

#include <algorithm>

#include "files/known_folders.h"
#include "platform/drives.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/text.h"

namespace disk {
namespace {

using platform::Identity;

std::string cleanLower(const std::string& path) { return platform::lowerCase(platform::cleanPath(path)); }

bool has(const std::vector<Identity>& ids, const Identity& id) { return std::ranges::find(ids, id) != ids.end(); }

bool isDrivePath(const std::string& p) { return p.size() >= 3 && p[1] == ':' && p[2] == '\\'; }

struct Resolved {
  std::string path;
  Identity id;
};

// What a folder named by a variable is: links followed, as the system follows them.
std::optional<Resolved> resolveFolder(const std::string& path) {
  auto entry = platform::openEntry(path, platform::Follow::yes);
  if (!entry.ok()) return std::nullopt;
  auto final = platform::finalPath(entry.value());
  auto id = platform::entryIdentity(entry.value());
  if (!final.ok() || !id.ok()) return std::nullopt;
  return Resolved{final.value(), id.value()};
}

// The rules on one spelling, cleaned and lower-cased.
bool byText(const std::string& t, const Protection& p) {
  for (const std::string& root : p.below)
    if (t.starts_with(root)) return true;
  // No separator after the data folder: its namesakes beside it are protected too.
  for (const std::string& data : p.beginning)
    if (t.starts_with(data)) return true;
  return platform::dirName(t) == std::string(platform::volumeName(t)) + "\\";
}

// The same rules by identity, for the file and every folder it lies in up to its volume's
// root: a name that reaches a protecting folder some other way is caught here. Whatever
// cannot be looked at protects.
bool byIdentity(const std::string& final, const platform::Entry& file, const Protection& p) {
  auto own = platform::entryIdentity(file);
  if (!own.ok() || own.value() == p.dataId || has(p.driveRootIds, own.value())) return true;
  std::string folder = final;
  for (bool parent = true;; parent = false) {
    std::string up = platform::dirName(folder);
    if (up == folder) return false;
    folder = std::move(up);
    auto dir = platform::openEntry(folder, platform::Follow::no);
    if (!dir.ok()) return true;
    auto id = platform::entryIdentity(dir.value());
    if (!id.ok() || has(p.belowIds, id.value()) || id.value() == p.dataId) return true;
    if (parent && has(p.driveRootIds, id.value())) return true;
  }
}

}  // namespace

Protection protection(const std::string& dataFolder) {
  Protection p;
  for (std::string_view name : files::systemFolders) {
    const std::string value = platform::getEnv(name);
    if (value.empty()) continue;
    // Ends in a separator, so the folder itself and its namesakes (C:\WindowsOld) are not matched.
    p.below.push_back(cleanLower(value) + "\\");
    if (auto r = resolveFolder(value)) {
      p.below.push_back(cleanLower(r->path) + "\\");
      p.belowIds.push_back(r->id);
    }
  }
  p.beginning.push_back(platform::lowerCase(dataFolder));
  if (auto r = resolveFolder(dataFolder)) {
    p.beginning.push_back(cleanLower(r->path));
    p.dataId = r->id;
  }
  for (const std::string& root : platform::driveRoots())
    if (auto r = resolveFolder(root)) p.driveRootIds.push_back(r->id);
  return p;
}

bool isProtected(const std::string& path, const Protection& p) {
  auto file = platform::openEntry(path, platform::Follow::no);
  return !file.ok() || isProtected(path, file.value(), p);
}

bool isProtected(const std::string& path, const platform::Entry& file, const Protection& p) {
  if (byText(cleanLower(path), p)) return true;
  auto final = platform::finalPath(file);
  // Only local drives: a share's files are none of the program's business.
  if (!final.ok() || !isDrivePath(final.value())) return true;
  return byText(cleanLower(final.value()), p) || byIdentity(final.value(), file, p);
}

}  // namespace disk
