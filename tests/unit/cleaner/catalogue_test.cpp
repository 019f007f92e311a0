// The catalogue: order, members, browsers and apps found at start-up, the listing.
#include <gtest/gtest.h>

#include "service/state.h"
#include "cleaner/browsers.h"
#include "cleaner/handlers.h"
#include "cleaner/targets.h"
#include "unit/cleaner/profile.h"

using namespace cleaner::test;
using testsupport::makeDir;
using testsupport::writeFile;

namespace cleaner {
namespace {

// The ids expected on a machine with no browsers or apps, in catalogue order. The tests compare
// whole lists, so a Windows target added or moved has to be changed here and in the longer list of
// the records test.
const std::vector<std::string> windowsIDs = {"user-temp", "win-temp", "recycle", "thumbs",
                                             "crash",     "win-update", "delivery", "logs"};

// Chrome with two profiles and a sibling folder that is no profile, Opera GX, two
// Firefox profiles, Discord and an NVIDIA shader cache.
void seedApps(const Profile& p) {
  const std::string chrome = p.local("Google\\Chrome\\User Data");
  writeFile(chrome + "\\Default\\Preferences", "{}");
  writeFile(chrome + "\\Profile 1\\Preferences", "{}");
  // This folder and the Local State file sit beside the profiles but hold no Preferences, so they
  // must not be taken for profiles.
  makeDir(chrome + "\\ShaderCache");
  writeFile(chrome + "\\Local State", "{}");
  makeDir(p.roaming("Opera Software\\Opera GX Stable"));
  writeFile(p.roaming("Mozilla\\Firefox\\Profiles\\a.default\\cookies.sqlite"));
  writeFile(p.roaming("Mozilla\\Firefox\\Profiles\\b.dev\\cookies.sqlite"));
  // The -shm file goes to one profile and the -wal file to the other, so that the expected path
  // list shows both which files were found and whether the order follows the file name or the
  // profile.
  writeFile(p.roaming("Mozilla\\Firefox\\Profiles\\b.dev\\cookies.sqlite-shm"));
  writeFile(p.roaming("Mozilla\\Firefox\\Profiles\\a.default\\cookies.sqlite-wal"));
  // Firefox keeps its caches under the local folder and its databases under the roaming one, so
  // both trees are needed. Only a.default gets a startupCache, to show that a missing folder is
  // left out.
  makeDir(p.local("Mozilla\\Firefox\\Profiles\\a.default\\cache2"));
  makeDir(p.local("Mozilla\\Firefox\\Profiles\\b.dev\\cache2"));
  makeDir(p.local("Mozilla\\Firefox\\Profiles\\a.default\\startupCache"));
  makeDir(p.roaming("discord\\GPUCache"));
  makeDir(p.local("NVIDIA\\DXCache"));
}

json::Json listing(const Profile& p) {
  service::Response r;
  // Calls the handler directly, with an empty request and no server. The parsed body keeps the
  // handler's order, which the tests compare.
  handleTargets(r, service::Request{}, p.catalogue);
  EXPECT_EQ(r.status, 200);
  return json::Json::parse(r.body);
}

std::vector<std::string> listedIDs(const json::Json& list) {
  std::vector<std::string> out;
  for (const auto& item : list) out.push_back(item["id"]);
  return out;
}

}  // namespace

TEST(Catalogue, WindowsTargetsAlwaysFirstAndNothingElseOnABareMachine) {
  Profile p;
  p.build();
  EXPECT_EQ(ids(p.catalogue.targets()), windowsIDs);
}

TEST(Catalogue, RecordsWithTheirDefaultsAndCautions) {
  Profile p;
  seedApps(p);
  p.build();
  // Compares the whole list, which pins the order: Windows targets, then browsers with the cache
  // before the cookies, then apps.
  EXPECT_EQ(ids(p.catalogue.targets()),
            (std::vector<std::string>{"user-temp", "win-temp", "recycle", "thumbs", "crash", "win-update", "delivery",
                                      "logs", "chrome-cache", "chrome-cookies", "operagx-cache", "operagx-cookies",
                                      "firefox-cache", "firefox-cookies", "discord", "shaders"}));
  // Thirteen of the sixteen targets above are checked in detail. warn says whether the JSON has a
  // "warn" key at all, not what it says.
  struct Case {
    const char* id;
    TargetGroup group;
    TargetKind kind;
    bool byDefault, admin, warn;
  } cases[] = {
      {"user-temp", TargetGroup::windows, TargetKind::dirs, true, false, false},
      {"win-temp", TargetGroup::windows, TargetKind::dirs, true, true, false},
      {"recycle", TargetGroup::windows, TargetKind::recycle, true, false, false},
      {"thumbs", TargetGroup::windows, TargetKind::files, true, false, false},
      {"crash", TargetGroup::windows, TargetKind::dirs, true, false, false},
      {"win-update", TargetGroup::windows, TargetKind::dirs, false, true, true},
      {"delivery", TargetGroup::windows, TargetKind::dirs, false, true, false},
      {"logs", TargetGroup::windows, TargetKind::dirs, false, true, false},
      {"chrome-cache", TargetGroup::browsers, TargetKind::dirs, true, false, false},
      {"chrome-cookies", TargetGroup::browsers, TargetKind::files, false, false, true},
      {"firefox-cookies", TargetGroup::browsers, TargetKind::files, false, false, true},
      {"discord", TargetGroup::apps, TargetKind::dirs, true, false, false},
      {"shaders", TargetGroup::apps, TargetKind::dirs, false, false, true},
  };
  for (const auto& c : cases) {
    const Target* t = p.find(c.id);
    ASSERT_NE(t, nullptr) << c.id;
    EXPECT_EQ(t->Group, c.group) << c.id;
    EXPECT_EQ(t->Kind, c.kind) << c.id;
    EXPECT_EQ(t->Default, c.byDefault) << c.id;
    EXPECT_EQ(t->Admin, c.admin) << c.id;
    json::Json j(*t);
    EXPECT_EQ(j.contains("warn"), c.warn) << c.id;
    // The expected order is not alphabetical, so this holds only while json::Json keeps keys as
    // they were inserted. "warn" comes last, and is absent, not blank, for a target without a
    // caution.
    std::vector<std::string> keys;
    for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
    std::vector<std::string> expected{"id", "group", "name", "desc", "icon", "default", "admin"};
    if (c.warn) expected.push_back("warn");
    EXPECT_EQ(keys, expected) << c.id;
  }
  // Ids are matched with regard to case.
  EXPECT_EQ(p.find("Recycle"), nullptr);
  // Pins one record byte for byte: key order, no spaces, and no "warn".
  EXPECT_EQ(json::encodeJSON(json::Json(*p.find("recycle"))),
            "{\"id\":\"recycle\",\"group\":\"windows\",\"name\":\"Recycle Bin\",\"desc\":\"Everything you've "
            "already deleted, on every drive.\",\"icon\":\"bin\",\"default\":true,\"admin\":false}");
  // The browser's name is worked into the name, description and warning of its cookies target; the
  // cache description checked below names no browser.
  const Target* gx = p.find("operagx-cookies");
  ASSERT_NE(gx, nullptr);
  EXPECT_EQ(gx->Name, "Opera GX \u00b7 cookies");
  EXPECT_EQ(gx->Desc, "Website logins and tracking data. Close Opera GX first.");
  EXPECT_EQ(gx->Warn, "Clearing cookies signs you out of websites in Opera GX.");
  EXPECT_EQ(gx->Icon, "operagx");
  EXPECT_EQ(p.find("chrome-cache")->Name, "Chrome \u00b7 cache");
  EXPECT_EQ(p.find("chrome-cache")->Desc, "Saved copies of web pages and images. Sites reload them as needed.");
  EXPECT_EQ(p.find("shaders")->Warn, "Games may stutter briefly the first time you play while shaders rebuild.");
}

TEST(Catalogue, BrowserPathsFollowTheProfilesFound) {
  Profile p;
  seedApps(p);
  p.build();
  const std::string r = p.local("Google\\Chrome\\User Data");
  // The expected order is all five folders of one profile, then those of the next, then the three
  // shared folders of the root: 2 * 5 + 3 = 13 paths. Of these seedApps made only ShaderCache, so
  // Chromium paths are listed whether or not they exist.
  std::vector<std::string> cache;
  for (const char* profile : {"\\Default", "\\Profile 1"})
    for (const char* sub : {"\\Cache", "\\Code Cache", "\\GPUCache", "\\Service Worker\\CacheStorage",
                            "\\Service Worker\\ScriptCache"})
      cache.push_back(r + profile + sub);
  for (const char* sub : {"\\ShaderCache", "\\GrShaderCache", "\\GraphiteDawnCache"}) cache.push_back(r + sub);
  EXPECT_EQ(p.find("chrome-cache")->Paths(), cache);
  // Cookies are expected both under Network and directly in the profile, each with its journal,
  // which makes 2 * 4 = 8 paths.
  std::vector<std::string> cookies;
  for (const char* profile : {"\\Default", "\\Profile 1"})
    for (const char* sub : {"\\Network\\Cookies", "\\Network\\Cookies-journal", "\\Cookies", "\\Cookies-journal"})
      cookies.push_back(r + profile + sub);
  EXPECT_EQ(p.find("chrome-cookies")->Paths(), cookies);

  // Profiles are looked for at every call.
  writeFile(r + "\\Profile 2\\Preferences", "{}");
  // Three profiles now give 3 * 5 + 3 = 18 paths, with no new build() in between.
  EXPECT_EQ(p.find("chrome-cache")->Paths().size(), 18u);

  const std::string fr = p.roaming("Mozilla\\Firefox\\Profiles");
  // Unlike Chromium's, these are the files that exist, gathered by file name and then by profile:
  // both databases, then the one -wal file, then the one -shm file.
  EXPECT_EQ(p.find("firefox-cookies")->Paths(),
            (files::PathList{fr + "\\a.default\\cookies.sqlite", fr + "\\b.dev\\cookies.sqlite",
                      fr + "\\a.default\\cookies.sqlite-wal", fr + "\\b.dev\\cookies.sqlite-shm"}));
  const std::string fl = p.local("Mozilla\\Firefox\\Profiles");
  // The same order by name applies to folders: cache2 of both profiles comes before the single
  // startupCache.
  EXPECT_EQ(p.find("firefox-cache")->Paths(),
            (files::PathList{fl + "\\a.default\\cache2", fl + "\\b.dev\\cache2", fl + "\\a.default\\startupCache"}));

  const std::string gr = p.roaming("Opera Software\\Opera GX Stable");
  // Opera GX has no profile folders here, so its paths hang directly from the root. The Cache
  // folder is taken from the local tree and the others from the roaming one, though seedApps made
  // only the roaming root.
  EXPECT_EQ(p.find("operagx-cache")->Paths(),
            (files::PathList{p.local("Opera Software\\Opera GX Stable\\Cache"), gr + "\\Code Cache", gr + "\\GPUCache",
                      gr + "\\Service Worker\\CacheStorage", gr + "\\ShaderCache"}));
  EXPECT_EQ(p.find("operagx-cookies")->Paths(),
            (files::PathList{gr + "\\Network\\Cookies", gr + "\\Network\\Cookies-journal", gr + "\\Cookies"}));
}

TEST(Catalogue, ChromiumProfilesNeedARealFolderWithPreferences) {
  testsupport::TempDir root;
  writeFile(root.sub("Default\\Preferences"));
  makeDir(root.sub("Other"));
  // A name that merely begins with Preferences must not count.
  writeFile(root.sub("Plain\\Preferences-not"));
  makeDir(root.sub("Pref\\Preferences"));  // any entry of that name will do
  (void)testsupport::makeDirLink(root.sub("Default"), root.sub("Linked"));  // never a profile, when it can be made
  // Linked leads to a folder that does have Preferences, so it would show up here if links were
  // followed. The result of making it is ignored because a system without links still passes the
  // test.
  EXPECT_EQ(chromiumProfiles(root.path()), (files::PathList{root.sub("Default"), root.sub("Pref")}));
  EXPECT_TRUE(chromiumProfiles(root.sub("missing")).empty());
  EXPECT_EQ(chromiumCache("")(), files::PathList{});
  // A root that does not exist has no profiles, yet its three shared cache paths are still given,
  // since nothing checks that they exist.
  EXPECT_EQ(chromiumCache(root.sub("missing"))().size(), 3u);
}

TEST(Catalogue, FirefoxNeedsItsRoamingProfilesFolder) {
  Profile p;
  // A cache folder alone is not enough: both Firefox targets depend on the roaming Profiles
  // folder, which is not made here.
  makeDir(p.local("Mozilla\\Firefox\\Profiles\\a.default\\cache2"));
  p.build();
  EXPECT_EQ(p.find("firefox-cache"), nullptr);
  EXPECT_EQ(p.find("firefox-cookies"), nullptr);
}

TEST(Catalogue, AnAppFolderMadeAfterStartUpStaysOut) {
  Profile p;
  p.build();
  // Which apps are in the catalogue is settled by build(), so the new folder shows after the
  // second build. This differs from the paths of a target already in it, which are looked up again
  // at each call.
  makeDir(p.local("Steam\\htmlcache"));
  EXPECT_EQ(p.find("steam"), nullptr);
  p.build();
  EXPECT_NE(p.find("steam"), nullptr);
}

TEST(Availability, ByKindAndGroup) {
  Profile p;
  writeFile(p.sub("files\\one.db"));
  makeDir(p.sub("empty"));
  // The cases spell out the rules. The recycle bin needs no path; a dirs target needs one existing
  // folder, even an empty one. A files target of an app needs a file that matches, while one of
  // the Windows group needs only the folder its pattern points into: empty\*.db is unavailable for
  // an app and available for Windows.
  struct Case {
    TargetKind kind;
    TargetGroup group;
    std::vector<std::string> paths;
    bool available;
  } cases[] = {
      {TargetKind::recycle, TargetGroup::windows, {}, true},
      {TargetKind::dirs, TargetGroup::apps, {"", p.sub("missing"), p.sub("empty")}, true},
      {TargetKind::dirs, TargetGroup::apps, {"", p.sub("missing")}, false},
      {TargetKind::files, TargetGroup::apps, {p.sub("files\\*.db")}, true},
      {TargetKind::files, TargetGroup::apps, {p.sub("empty\\*.db")}, false},
      {TargetKind::files, TargetGroup::windows, {p.sub("empty\\*.db")}, true},  // its folder exists
      {TargetKind::files, TargetGroup::windows, {p.sub("missing\\*.db")}, false},
      {TargetKind::files, TargetGroup::windows, {""}, false},
  };
  for (const auto& c : cases) {
    Target t;
    t.Kind = c.kind;
    t.Group = c.group;
    // The recycle case leaves Paths unassigned, so available() has to answer for that kind without
    // it.
    if (!c.paths.empty()) t.Paths = files::list(c.paths);
    EXPECT_EQ(t.available(), c.available)
        << static_cast<int>(c.kind) << " " << groupName(c.group) << " " << ::testing::PrintToString(c.paths);
  }
}

TEST(Listing, LeavesOutAbsentWindowsTargetsAndShowsTheSelection) {
  EmptyState state;
  Profile p;
  makeDir(p.local("Microsoft\\Windows\\Explorer"));  // no cache file yet
  makeDir(p.windows("Temp"));
  makeDir(p.roaming("discord\\Cache"));
  p.build();
  json::Json list = listing(p);
  // crash, win-update, delivery and logs drop out because their folders were not made. thumbs
  // stays with its folder empty, by the rule for files targets of the Windows group.
  EXPECT_EQ(listedIDs(list), (std::vector<std::string>{"user-temp", "win-temp", "recycle", "thumbs", "discord"}));
  // With no saved choice, a target's selection is its default.
  for (const auto& item : list) EXPECT_EQ(item["selected"], item["default"]) << item["id"];

  service::State chosen;
  // One choice goes against the default, one agrees with it, and one names an unknown id, which
  // must not appear in the listing. crash has no entry, so it falls back to its default.
  chosen.Selected = {{"user-temp", false}, {"thumbs", true}, {"no-such-target", true}};
  service::savedState().replace(chosen);
  makeDir(p.local("CrashDumps"));  // Windows targets are checked at every listing
  service::Response r;
  handleTargets(r, service::Request{}, p.catalogue);
  list = json::Json::parse(r.body);
  EXPECT_EQ(listedIDs(list),
            (std::vector<std::string>{"user-temp", "win-temp", "recycle", "thumbs", "crash", "discord"}));
  EXPECT_EQ(list[0]["selected"], false);
  EXPECT_EQ(list[3]["selected"], true);
  // This is crash, selected by its default because the saved choices do not mention it.
  EXPECT_EQ(list[4]["selected"], true);
  // Searched in the raw body, because parsing would turn the escaped ampersand back into a plain
  // one.
  EXPECT_NE(r.body.find("\"name\":\"Thumbnail \\u0026 icon cache\""), std::string::npos) << r.body;
  // Shows that "selected" is written last, after "admin". The match comes from user-temp, the one
  // listed target with both values false.
  EXPECT_NE(r.body.find("\"admin\":false,\"selected\":false}"), std::string::npos) << r.body;
}

TEST(Listing, UserTempFromTmpOrNotAtAll) {
  Profile p;
  // Built before the variables change, so the checks below also show that the user's temporary
  // folder is read from the environment at each call.
  p.build();
  {
    testsupport::ScopedEnv temp("TEMP", "");
    testsupport::ScopedEnv tmp("TMP", p.temp());
    EXPECT_EQ(p.find("user-temp")->Paths(), files::PathList{p.temp()});
    EXPECT_EQ(listedIDs(listing(p))[0], "user-temp");
    // A second guard on the same variable saves the value set by the first. They are undone in
    // reverse order, which brings back the value from before the block.
    testsupport::ScopedEnv noTmp("TMP", "");
    // With user-temp gone, recycle is first and not win-temp, whose folder this test does not
    // make.
    EXPECT_EQ(listedIDs(listing(p))[0], "recycle");
  }
}

TEST(Listing, WindowsPathsFromWindirWhenSystemRootIsUnset) {
  Profile p;
  // Both guards are declared after p and so are undone before it is destroyed. They also have to
  // come before build(), so that the catalogue is made with them in force.
  testsupport::ScopedEnv root("SystemRoot", "");
  testsupport::ScopedEnv windir("windir", p.sub("Win"));
  p.build();
  // The folder Win is not made by this test; the paths are given all the same.
  EXPECT_EQ(p.find("win-temp")->Paths(), files::PathList{p.sub("Win\\Temp")});
  EXPECT_EQ(p.find("win-update")->Paths(), files::PathList{p.sub("Win\\SoftwareDistribution\\Download")});
}

}  // namespace cleaner
