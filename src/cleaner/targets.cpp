/*
 * Builds the cleanup catalogue in three batches, Windows, browsers and apps, and answers questions
 * about its targets. Windows targets go in unconditionally and are tested whenever listed() is
 * asked, while the apps are tested once, as the catalogue is built, so one installed later appears
 * only in a new catalogue. Each target carries its paths as a function; available() calls it and
 * then looks at the disk, so its answer can change from one call to the next.
 */
#include "cleaner/targets.h"

#include "cleaner/browsers.h"
#include "files/glob.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace cleaner {

using namespace std::chrono_literals;

namespace {

// The parameters do not follow the order of Target's members: desc and warn come late here but go
// in earlier below. Target is filled by position, so a member added or moved there must be matched
// here and in appTarget; two strings or two flags swapped would still compile.
Target windowsTarget(std::string id, std::string name, std::string icon, bool byDefault, bool admin,
                     TargetKind kind, std::chrono::milliseconds minAge, bool tempAge, std::string desc,
                     std::string warn, files::PathsFn paths) {
  return Target{std::move(id), TargetGroup::windows, std::move(name), std::move(desc), std::move(icon),
                byDefault,     admin,     std::move(warn), kind, std::move(paths),
                minAge,        tempAge};
}

void addWindowsTargets(std::vector<Target>& out) {
  // The lambda asks for the Temp folder at each Paths() call, while the paths handed to
  // files::list are joined once, as the catalogue is built. The 2h becomes 7,200,000 in MinAge,
  // which counts milliseconds.
  out.push_back(windowsTarget("user-temp", "Temporary files", "temp", true, false, TargetKind::dirs, 2h, true,
                              "Leftovers apps dump in your Temp folder.", "",
                              [] { return files::PathList{files::userTemp()}; }));
  out.push_back(windowsTarget("win-temp", "Windows temp files", "temp", true, true, TargetKind::dirs, 2h, true,
                              "System-wide temp folder.", "", files::list({files::envJoin("SystemRoot", "Temp")})));
  // The empty braces leave Paths with nothing to call, so code must test for that first:
  // available() returns early for this kind, and a run passes an empty list instead.
  out.push_back(windowsTarget("recycle", "Recycle Bin", "bin", true, false, TargetKind::recycle, 0ms, false,
                              "Everything you've already deleted, on every drive.", "", {}));
  // The kind must be files because these are patterns: as dirs, a path with its * would be looked
  // up literally and never be found.
  out.push_back(windowsTarget(
      "thumbs", "Thumbnail & icon cache", "image", true, false, TargetKind::files, 0ms, false,
      "Preview images Explorer rebuilds automatically.", "",
      files::list({files::envJoin("LOCALAPPDATA", "Microsoft", "Windows", "Explorer", "thumbcache_*.db"),
            files::envJoin("LOCALAPPDATA", "Microsoft", "Windows", "Explorer", "iconcache_*.db")})));
  out.push_back(windowsTarget(
      "crash", "Crash dumps & error reports", "bug", true, false, TargetKind::dirs, 0ms, false,
      "Memory dumps and Windows Error Reporting files.", "",
      files::list({files::envJoin("LOCALAPPDATA", "CrashDumps"),
                   files::envJoin("LOCALAPPDATA", "Microsoft", "Windows", "WER", "ReportArchive"),
                   files::envJoin("LOCALAPPDATA", "Microsoft", "Windows", "WER", "ReportQueue"),
                   files::envJoin("ProgramData", "Microsoft", "Windows", "WER", "ReportArchive"),
                   files::envJoin("ProgramData", "Microsoft", "Windows", "WER", "ReportQueue"),
                   files::envJoin("SystemRoot", "Minidump"), files::envJoin("SystemRoot", "LiveKernelReports")})));
  out.push_back(windowsTarget("win-update", "Windows Update leftovers", "update", false, true, TargetKind::dirs, 24h,
                              false, "Already-installed update downloads.",
                              "Skip this while Windows is installing an update.",
                              files::list({files::envJoin("SystemRoot", "SoftwareDistribution", "Download")})));
  out.push_back(
      windowsTarget("delivery", "Delivery Optimization cache", "update", false, true, TargetKind::dirs, 0ms, false,
                    "Update pieces shared with other PCs.", "",
                    files::list({files::envJoin("SystemRoot", "ServiceProfiles", "NetworkService", "AppData", "Local",
                                                "Microsoft", "Windows", "DeliveryOptimization", "Cache")})));
  // 168h is seven days, the week that the description promises; change the two together.
  out.push_back(windowsTarget(
      "logs", "Old Windows logs", "log", false, true, TargetKind::dirs, 168h, false,
      "Setup and servicing logs older than a week.", "",
      files::list({files::envJoin("SystemRoot", "Logs", "CBS"), files::envJoin("SystemRoot", "Logs", "DISM"),
                   files::envJoin("SystemRoot", "Panther")})));
}

Target appTarget(std::string id, std::string name, std::string icon, bool byDefault, std::string desc,
                 std::string warn, files::PathList paths) {
  return Target{std::move(id), TargetGroup::apps,          std::move(name), std::move(desc),
                std::move(icon), byDefault,     false,           std::move(warn),
                TargetKind::dirs, files::list(std::move(paths)), 0ms, false};
}

void addAppTargets(std::vector<Target>& out) {
  std::vector<Target> apps;
  apps.push_back(
      appTarget("discord", "Discord cache", "discord", true, "Images and media Discord has cached.", "",
                {files::envJoin("APPDATA", "discord", "Cache"), files::envJoin("APPDATA", "discord", "Code Cache"),
                 files::envJoin("APPDATA", "discord", "GPUCache")}));
  apps.push_back(appTarget("steam", "Steam web cache", "steam", true, "Store and community page cache.", "",
                           {files::envJoin("LOCALAPPDATA", "Steam", "htmlcache")}));
  // One existing folder is enough to bring in the whole target: with only D3DSCache present,
  // Paths() still gives all eight, so whatever walks them must cope with folders that are not
  // there.
  apps.push_back(appTarget(
      "shaders", "GPU shader caches", "gpu", false, "DirectX, NVIDIA and AMD shader caches.",
      "Games may stutter briefly the first time you play while shaders rebuild.",
      {files::envJoin("LOCALAPPDATA", "D3DSCache"), files::envJoin("LOCALAPPDATA", "NVIDIA", "DXCache"),
       files::envJoin("LOCALAPPDATA", "NVIDIA", "GLCache"),
       files::envJoin("USERPROFILE", "AppData", "LocalLow", "NVIDIA", "PerDriverVersion", "DXCache"),
       files::envJoin("LOCALAPPDATA", "AMD", "DxCache"), files::envJoin("LOCALAPPDATA", "AMD", "DxcCache"),
       files::envJoin("LOCALAPPDATA", "AMD", "GLCache"), files::envJoin("LOCALAPPDATA", "AMD", "VkCache")}));
  apps.push_back(appTarget(
      "teams", "Microsoft Teams cache", "chat", true, "Cached chats media and app files.", "",
      {files::envJoin("LOCALAPPDATA", "Packages", "MSTeams_8wekyb3d8bbwe", "LocalCache", "Microsoft", "MSTeams",
               "EBWebView", "Default", "Cache"),
       files::envJoin("APPDATA", "Microsoft", "Teams", "Cache")}));
  // The test comes before the move, which would empty the target's strings and paths. Apps that
  // fail it are dropped, so their ids are not found later.
  for (auto& app : apps)
    if (app.available()) out.push_back(std::move(app));
}

}  // namespace

std::string_view groupName(TargetGroup group) {
  switch (group) {
    case TargetGroup::windows: return "windows";
    case TargetGroup::browsers: return "browsers";
    case TargetGroup::apps: return "apps";
  }
  return "";
}

// For folders, existing is enough, even when they are empty; for patterns, a match is needed,
// except in the Windows group.
bool Target::available() const {
  if (Kind == TargetKind::recycle) return true;
  if (!Paths) return false;
  for (const auto& path : Paths()) {
    if (Kind == TargetKind::files) {
      if (!files::glob(path).empty()) return true;
      // A Windows pattern without a match still counts while its folder exists: with no
      // thumbcache_*.db yet, the Explorer folder keeps "thumbs" listed rather than letting it
      // vanish after a clean.
      if (Group == TargetGroup::windows) {
        std::string parent = platform::dirName(path);
        if (!path.empty() && !parent.empty() && platform::exists(parent)) return true;
      }
    } else if (!path.empty() && platform::exists(path)) {
      return true;
    }
  }
  return false;
}

void to_json(json::Json& j, const Target& target) {
  j = {{"id", target.ID},     {"group", groupName(target.Group)}, {"name", target.Name},
       {"desc", target.Desc}, {"icon", target.Icon},              {"default", target.Default},
       {"admin", target.Admin}};
  if (!target.Warn.empty()) j["warn"] = target.Warn;
}

Catalogue buildCatalogue() {
  std::vector<Target> out;
  addWindowsTargets(out);
  addBrowserTargets(out);
  addAppTargets(out);
  return Catalogue(std::move(out));
}

// The group is tested first, so the disk is looked at only for Windows targets.
bool listed(const Target& target) { return target.Group != TargetGroup::windows || target.available(); }

// The pointer leads into the catalogue's own vector, so it holds only while that catalogue lives
// unchanged. Should two targets share an id, the earlier one is given.
const Target* Catalogue::find(const std::string& id) const {
  for (const auto& target : targets_)
    if (target.ID == id) return &target;
  return nullptr;
}

}  // namespace cleaner
