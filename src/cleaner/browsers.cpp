/*
 * Builds the cache and cookie targets of the supported browsers found on this machine.
 * addBrowserTargets works out each root from environment folders and hands it with two path
 * functions to addBrowser, which appends a pair of targets only when the root exists. The Chromium
 * and Firefox path functions look for profiles when they are called, so they see the profiles of
 * that moment. cookieBrowser goes the other way, from a cookie target's id back to its browser.
 */
#include "cleaner/browsers.h"

#include <algorithm>
#include <string_view>

#include "files/glob.h"
#include "cleaner/targets.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace cleaner {

namespace {

using platform::joinPath;

// Both Operas share one image, so while either runs, an in-place clean of the other's cookies is
// held back too.
constexpr Browser supported[] = {
    {"chrome", "Chrome", "chrome.exe"},   {"edge", "Edge", "msedge.exe"},
    {"brave", "Brave", "brave.exe"},      {"vivaldi", "Vivaldi", "vivaldi.exe"},
    {"operagx", "Opera GX", "opera.exe"}, {"opera", "Opera", "opera.exe"},
    {"firefox", "Firefox", "firefox.exe"},
};
// addBrowser appends this and cookieBrowser strips it. Saved keep rules carry ids that end in it,
// so after a change readSiteKeep would reject the old ones.
constexpr std::string_view cookiesSuffix = "-cookies";

const Browser* findBrowser(std::string_view id) {
  for (const Browser& b : supported)
    if (b.ID == id) return &b;
  return nullptr;
}

// Every pattern's glob matches under the root, pattern by pattern.
files::PathList globAll(const std::string& root, std::initializer_list<std::string_view> patterns) {
  files::PathList out;
  if (root.empty()) return out;
  for (std::string_view pattern : patterns)
    for (auto& match : files::glob(joinPath(root, pattern))) out.push_back(std::move(match));
  return out;
}

}  // namespace

// Strips the suffix and looks up the rest: "edge-cookies" has 12 characters, less 8 leaves "edge".
// The result points into the constant table, so it is not to be freed.
const Browser* cookieBrowser(std::string_view targetID) {
  if (!targetID.ends_with(cookiesSuffix)) return nullptr;
  return findBrowser(targetID.substr(0, targetID.size() - cookiesSuffix.size()));
}

void addBrowser(std::vector<Target>& out, const std::string& id, const std::string& name,
                const std::string& root, files::PathsFn cachePaths, files::PathsFn cookiePaths) {
  if (root.empty() || !platform::exists(root)) return;
  Target cache;
  cache.ID = id + "-cache";
  cache.Group = TargetGroup::browsers;
  cache.Name = name + " \u00b7 cache";
  cache.Desc = "Saved copies of web pages and images. Sites reload them as needed.";
  cache.Icon = id;
  cache.Default = true;
  cache.Kind = TargetKind::dirs;
  cache.Paths = std::move(cachePaths);
  Target cookies;
  cookies.ID = id + std::string(cookiesSuffix);
  cookies.Group = TargetGroup::browsers;
  cookies.Name = name + " \u00b7 cookies";
  cookies.Desc = "Website logins and tracking data. Close " + name + " first.";
  cookies.Icon = id;
  cookies.Warn = "Clearing cookies signs you out of websites in " + name + ".";
  cookies.Kind = TargetKind::files;
  cookies.Paths = std::move(cookiePaths);
  out.push_back(std::move(cache));
  out.push_back(std::move(cookies));
}

// Lists the root once; a root that cannot be opened gives an empty list. The root itself may be a
// link, but an entry must be listed as a folder.
files::PathList chromiumProfiles(const std::string& root) {
  files::PathList out;
  auto dir = platform::openDir(root, platform::Follow::yes);
  if (!dir.ok()) return out;
  std::vector<platform::DirEntry> entries;
  (void)platform::listDir(dir.value(), entries);  // a failure keeps what was read
  // A directory listing promises no order, so sorting keeps the path lists the same from run to
  // run.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  for (const auto& entry : entries) {
    if (entry.info.kind != platform::Kind::folder) continue;
    std::string profile = joinPath(root, entry.name);
    if (platform::exists(joinPath(profile, "Preferences"))) out.push_back(std::move(profile));
  }
  return out;
}

// The returned function owns its copy of the root and may outlive the caller's string. An empty
// root yields no paths instead of relative ones.
files::PathsFn chromiumCache(std::string root) {
  return [root = std::move(root)] {
    files::PathList out;
    if (root.empty()) return out;
    for (const auto& p : chromiumProfiles(root)) {
      out.push_back(joinPath(p, "Cache"));
      out.push_back(joinPath(p, "Code Cache"));
      out.push_back(joinPath(p, "GPUCache"));
      out.push_back(joinPath(p, "Service Worker", "CacheStorage"));
      out.push_back(joinPath(p, "Service Worker", "ScriptCache"));
    }
    // These lie beside the profiles, not in them, so they are added even when no profile was
    // found.
    out.push_back(joinPath(root, "ShaderCache"));
    out.push_back(joinPath(root, "GrShaderCache"));
    out.push_back(joinPath(root, "GraphiteDawnCache"));
    return out;
  };
}

// Names both places where a profile may hold its database, each with its journal so that
// splitCookieFiles can pair them. The paths are given whether or not the files exist.
files::PathsFn chromiumCookies(std::string root) {
  return [root = std::move(root)] {
    files::PathList out;
    if (root.empty()) return out;
    for (const auto& p : chromiumProfiles(root)) {
      out.push_back(joinPath(p, "Network", "Cookies"));
      out.push_back(joinPath(p, "Network", "Cookies-journal"));
      out.push_back(joinPath(p, "Cookies"));
      out.push_back(joinPath(p, "Cookies-journal"));
    }
    return out;
  };
}

files::PathsFn firefoxCache(std::string localProfiles) {
  return [root = std::move(localProfiles)] { return globAll(root, {"*\\cache2", "*\\startupCache"}); };
}

// The -wal and -shm files are listed too, so that deleting the target as plain files also covers
// the database's journals.
files::PathsFn firefoxCookies(std::string roamingProfiles) {
  return [root = std::move(roamingProfiles)] {
    return globAll(root, {"*\\cookies.sqlite", "*\\cookies.sqlite-wal", "*\\cookies.sqlite-shm"});
  };
}

void addBrowserTargets(std::vector<Target>& out) {
  const auto add = [&](std::string_view id, const std::string& root, files::PathsFn cache, files::PathsFn cookies) {
    const Browser& b = *findBrowser(id);  // every id below is in the table
    addBrowser(out, std::string(b.ID), std::string(b.Name), root, std::move(cache), std::move(cookies));
  };
  struct Chromium {
    std::string_view id;
    std::string root;
  };
  const Chromium chromium[] = {
      {"chrome", files::envJoin("LOCALAPPDATA", "Google", "Chrome", "User Data")},
      {"edge", files::envJoin("LOCALAPPDATA", "Microsoft", "Edge", "User Data")},
      {"brave", files::envJoin("LOCALAPPDATA", "BraveSoftware", "Brave-Browser", "User Data")},
      {"vivaldi", files::envJoin("LOCALAPPDATA", "Vivaldi", "User Data")},
  };
  for (const auto& c : chromium) add(c.id, c.root, chromiumCache(c.root), chromiumCookies(c.root));

  struct Opera {
    std::string_view id;
    std::string_view folder;
  };
  const Opera operas[] = {{"operagx", "Opera GX Stable"}, {"opera", "Opera Stable"}};
  for (const auto& o : operas) {
    // Used only when the root exists, so the lists built on it never come out relative.
    const std::string root = files::envJoin("APPDATA", "Opera Software", o.folder);
    // Opera's data is taken right from the root, without a profile lookup, and its main cache from
    // LOCALAPPDATA. These paths are joined before addBrowser tests the root.
    add(o.id, root,
        files::list({files::envJoin("LOCALAPPDATA", "Opera Software", o.folder, "Cache"),
                     joinPath(root, "Code Cache"), joinPath(root, "GPUCache"),
                     joinPath(root, "Service Worker", "CacheStorage"), joinPath(root, "ShaderCache")}),
        files::list({joinPath(root, "Network", "Cookies"), joinPath(root, "Network", "Cookies-journal"),
                     joinPath(root, "Cookies")}));
  }

  // Firefox counts as present by its roaming folder, which holds the cookies; the cache is looked
  // for under LOCALAPPDATA.
  const std::string firefoxRoaming = files::envJoin("APPDATA", "Mozilla", "Firefox", "Profiles");
  add("firefox", firefoxRoaming, firefoxCache(files::envJoin("LOCALAPPDATA", "Mozilla", "Firefox", "Profiles")),
      firefoxCookies(firefoxRoaming));
}

}  // namespace cleaner
