/*
 * Builds the startup list by walking the locations in order and reading each one's entries from
 * its folder or its registry key. Both sources yield the same raw form, which is then joined with
 * the location's approval values to give the finished items. Nothing is cached, so each call, the
 * summary's included, reads the system again. A source that cannot be opened adds no items and
 * reports no error.
 */
#include "startup/startup.h"

#include <algorithm>
#include <map>

#include "platform/fs.h"
#include "platform/path.h"
#include "platform/text.h"
#include "startup/command_line.h"
#include "startup/locations.h"

namespace startup {
namespace {

// One entry of a location before it becomes an item.
struct raw {
  std::string key;      // the Run value's name, or the file's name
  std::string display;  // the name shown
  std::string cmd;      // the command line, or the file's full path
};

// The file's name without its extension.
std::string withoutExtension(const std::string& name) {
  std::size_t dot = name.rfind('.');
  // Only the last extension goes: "tool.v2.lnk" becomes "tool.v2".
  return dot == std::string::npos ? name : name.substr(0, dot);
}

std::vector<raw> folderEntries(const std::string& folder) {
  std::vector<raw> out;
  auto dir = platform::openDir(folder, platform::Follow::yes);
  if (!dir.ok()) return out;
  std::vector<platform::DirEntry> entries;
  (void)platform::listDir(dir.value(), entries);  // what was listed before a failure counts
  // Sorting by name keeps the order independent of how the file system lists the folder.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& e : entries) {
    // Subfolders are not entered, and the folder's own settings file is no program.
    if (e.info.isDir || platform::equalFold(e.name, "desktop.ini")) continue;
    out.push_back({e.name, withoutExtension(e.name), platform::joinPath(folder, e.name)});
  }
  return out;
}

std::vector<raw> registryEntries(const startupLoc& loc) {
  std::vector<raw> out;
  if (loc.path.empty()) return out;  // a folder location whose folder is unknown
  for (const auto& v : platform::regValues(loc.root, loc.path)) {
    // Values of types other than the two string ones hold no command line.
    if (v.typ != platform::regSzType && v.typ != platform::regExpandSzType) continue;
    out.push_back({v.name, v.name, platform::regSz(v.data)});
  }
  return out;
}

void appendItems(const startupLoc& loc, std::vector<StartupItem>& items) {
  std::map<std::string, std::vector<std::uint8_t>> approval;
  // Names are lowered here and at the look-up below, so an approval value matches its entry even
  // when the case differs. If two names differ only in case, the later one wins.
  for (auto& v : platform::regValues(loc.apRoot, loc.apPath)) approval[platform::lowerCase(v.name)] = std::move(v.data);
  const bool isFolder = !loc.folder.empty();
  for (const raw& e : isFolder ? folderEntries(loc.folder) : registryEntries(loc)) {
    if (e.key.empty()) continue;  // the Run key's default value
    StartupItem item;
    auto found = approval.find(platform::lowerCase(e.key));
    // An entry without an approval value counts as enabled.
    item.Enabled = found == approval.end() || approvedEnabled(found->second);
    // A folder entry is its own path, so for a shortcut this is the shortcut file and not what it
    // points to; a registry command has to be cut down to its program.
    item.Path = isFolder ? e.cmd : exePath(e.cmd);
    item.Command = expandPercent(e.cmd);
    item.Missing = !platform::statPath(item.Path, platform::Follow::yes).ok();
    // setStartup splits the id at the first bar and uses the rest as the value name, so the key
    // keeps its original case and may contain bars itself.
    item.ID = loc.id + "|" + e.key;
    item.Name = e.display;
    item.Location = loc.label;
    item.NeedsAdmin = loc.admin;
    items.push_back(std::move(item));
  }
}

}  // namespace

void to_json(json::Json& j, const StartupItem& item) {
  j = {{"id", item.ID},           {"name", item.Name},         {"command", item.Command},
       {"path", item.Path},       {"location", item.Location}, {"enabled", item.Enabled},
       {"needsAdmin", item.NeedsAdmin}, {"missing", item.Missing}};
}

std::vector<StartupItem> listStartup() {
  std::vector<StartupItem> items;
  for (const startupLoc& loc : startupLocs()) appendItems(loc, items);
  return items;
}

void to_json(json::Json& j, const StartupSummary& s) { j = {{"enabled", s.Enabled}, {"total", s.Total}}; }

StartupSummary startupSummary() {
  const auto items = listStartup();
  const auto enabled = std::count_if(items.begin(), items.end(), [](const auto& i) { return i.Enabled; });
  return {static_cast<std::int64_t>(enabled), static_cast<std::int64_t>(items.size())};
}

}  // namespace startup
