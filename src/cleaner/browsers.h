#pragma once
// The cache and cookie targets of the installed browsers.
#include <string>
#include <string_view>
#include <vector>

#include "files/known_folders.h"

namespace cleaner {

struct Target;

// A supported browser. Image: the file name of its program, whose processes hold its
// cookie databases while it is open (both Operas run as opera.exe).
struct Browser {
  std::string_view ID;
  std::string_view Name;
  std::string_view Image;
};

// The browser whose cookie target has this id ("edge-cookies"); nullptr for any other.
const Browser* cookieBrowser(std::string_view targetID);

// Appends the two targets of every supported browser whose root exists, in fixed order.
void addBrowserTargets(std::vector<Target>& out);

// Appends the browser's cache and cookie targets when an entry exists at its root.
void addBrowser(std::vector<Target>& out, const std::string& id, const std::string& name,
                const std::string& root, files::PathsFn cachePaths, files::PathsFn cookiePaths);

// Real folders under the root that hold a "Preferences" entry, in byte order.
files::PathList chromiumProfiles(const std::string& root);
files::PathsFn chromiumCache(std::string root);
files::PathsFn chromiumCookies(std::string root);
// Firefox profiles are "*" folders under the given Profiles folder.
files::PathsFn firefoxCache(std::string localProfiles);
files::PathsFn firefoxCookies(std::string roamingProfiles);

}  // namespace cleaner
