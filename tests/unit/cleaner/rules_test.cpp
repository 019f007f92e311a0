// The pure rules: safe roots, environment paths, ages and glob names.
#include <gtest/gtest.h>

#include "cleaner/engine.h"
#include "files/known_folders.h"
#include "files/glob.h"
#include "cleaner/safe_root.h"
#include "unit/cleaner/profile.h"

namespace cleaner {

using namespace cleaner::test;
using testsupport::ScopedEnv;

// Depth is counted below the drive or share, and two names are needed: C:\Windows has one and is
// refused, C:\Windows\Temp has two and passes. For a network path the server and share do not
// count, so \\server\share\dir is still one level. Forward slashes, doubled separators and "." are
// cleaned up, while paths without a full root are refused.
TEST(SafeRoot, LevelsAndForms) {
  // C:\Users\Me is deep enough by the level rule, so the refusal of its plain spellings below
  // comes from this variable, compared without regard to case or a trailing backslash.
  ScopedEnv profile("USERPROFILE", "C:\\Users\\Me");
  struct Case {
    const char* path;
    bool safe;
  } cases[] = {
      {"", false},
      {"C:\\", false},
      {"C:", false},
      {"C:\\Windows", false},
      {"C:\\Windows\\Temp", true},
      {"C:Temp\\x", false},
      {"Temp\\x", false},
      {"\\\\server\\share\\dir", false},
      {"\\\\server\\share\\dir\\sub", true},
      {"C:/Windows//Temp/", true},
      {"C:\\Windows\\..\\Temp", false},
      {"C:\\a\\.\\\\b\\", true},
      {"c:\\users\\ME", false},
      {"C:\\USERS\\me\\", false},
      {"C:\\Users\\Me\\AppData", true},
      {"C:\\Users\\Me\\..\\Me", false},
  };
  for (const auto& c : cases) EXPECT_EQ(safeRoot(c.path), c.safe) << c.path;
}

TEST(SafeRoot, EveryProtectedFolderItselfIsRefused) {
  for (const char* var : {"USERPROFILE", "HOME", "SystemRoot", "windir", "ProgramFiles", "ProgramFiles(x86)",
                          "ProgramData", "APPDATA", "LOCALAPPDATA"}) {
    // The guarded path is two levels deep, so only its match with the variable can refuse it. The
    // value's trailing backslash and the other case in the query must not hide that match.
    ScopedEnv set(var, std::string("C:\\Guarded\\") + var + "\\");
    EXPECT_FALSE(safeRoot(std::string("c:\\GUARDED\\") + var)) << var;
    EXPECT_TRUE(safeRoot(std::string("C:\\Guarded\\") + var + "\\Temp")) << var;
  }
  // Same path as in the loop's last round: with the variable empty it passes, which ties the
  // refusal to the variable's value.
  ScopedEnv unset("LOCALAPPDATA", "");
  EXPECT_TRUE(safeRoot("C:\\Guarded\\LOCALAPPDATA"));
}

TEST(EnvJoin, FallbackEmptyAndCleaning) {
  {
    // An empty SystemRoot counts as not set, so windir supplies the folder.
    ScopedEnv root("SystemRoot", "");
    ScopedEnv windir("windir", "D:\\Win");
    EXPECT_EQ(files::envJoin("SystemRoot", "Temp"), "D:\\Win\\Temp");
    ScopedEnv data("ProgramData", "");
    EXPECT_EQ(files::envJoin("ProgramData", "X"), "");  // no fallback for any other variable
  }
  {
    ScopedEnv root("SystemRoot", "C:\\Windows");
    ScopedEnv windir("windir", "D:\\Win");
    EXPECT_EQ(files::envJoin("SystemRoot", "Temp"), "C:\\Windows\\Temp");
  }
  // An empty base gives an empty result, not the relative path a\b, which would depend on the
  // current folder.
  ScopedEnv empty("LOCALAPPDATA", "");
  EXPECT_EQ(files::envJoin("LOCALAPPDATA", "a", "b"), "");
  ScopedEnv messy("APPDATA", "C:/Users//Me/./Roaming/");
  EXPECT_EQ(files::envJoin("APPDATA"), "C:\\Users\\Me\\Roaming");
  EXPECT_EQ(files::envJoin("APPDATA", "..\\x", "y\\", "", "z"), "C:\\Users\\Me\\x\\y\\z");
}

TEST(EnvJoin, UserTempFallsBackToTmp) {
  ScopedEnv temp("TEMP", "C:\\T1");
  ScopedEnv tmp("TMP", "C:\\T2");
  EXPECT_EQ(files::userTemp(), "C:\\T1");
  ScopedEnv noTemp("TEMP", "");
  EXPECT_EQ(files::userTemp(), "C:\\T2");
  ScopedEnv noTmp("TMP", "");
  EXPECT_EQ(files::userTemp(), "");
}

// With both flags set the result is the larger of the target's own age and 24h: 2h and 0ms rise to
// 24h, 48h stays. If either flag is off, MinAge comes back unchanged.
TEST(EffectiveAge, PreferenceRaisesTempTargetsOnly) {
  struct Case {
    bool tempAge;
    bool oldTempOnly;
    std::chrono::milliseconds minAge, expected;
  } cases[] = {
      {true, false, 2h, 2h},   {true, true, 2h, 24h},   {true, true, 0ms, 24h},
      {true, true, 48h, 48h},  {false, true, 2h, 2h},   {false, true, 0ms, 0ms},
      {false, false, 168h, 168h},
  };
  for (const auto& c : cases) {
    Target t;
    t.TempAge = c.tempAge;
    t.MinAge = c.minAge;
    EXPECT_EQ(effectiveAge(t, AgePolicy{c.oldTempOnly}), c.expected)
        << c.tempAge << c.oldTempOnly << c.minAge.count();
  }
}

TEST(EffectiveAge, CatalogueAges) {
  Profile p;
  p.build();
  struct Case {
    const char* id;
    std::chrono::milliseconds off, on;
  } cases[] = {{"user-temp", 2h, 24h}, {"win-temp", 2h, 24h}, {"win-update", 24h, 24h},
               {"logs", 168h, 168h},   {"crash", 0ms, 0ms},   {"delivery", 0ms, 0ms}};
  for (const auto& c : cases) {
    // The catalogue is empty until build() has run, and the pointer is dereferenced below, so a
    // null must end the test here.
    const Target* t = p.find(c.id);
    ASSERT_NE(t, nullptr) << c.id;
    EXPECT_EQ(effectiveAge(*t, AgePolicy{false}), c.off) << c.id;
    EXPECT_EQ(effectiveAge(*t, AgePolicy{true}), c.on) << c.id;
  }
}

// A pattern must cover the whole name, case included, which is why a trailing -wal fails. A star
// may match nothing but never crosses a backslash, and in "*?" it has to leave the last character
// to the question mark.
TEST(Glob, NameMatching) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"thumbcache_*.db", "thumbcache_32.db", true},
      {"thumbcache_*.db", "thumbcache_.db", true},
      {"thumbcache_*.db", "Thumbcache_32.db", false},
      {"thumbcache_*.db", "thumbcache_32.db-wal", false},
      {"*", "", true},
      {"*", "anything", true},
      {"a*b*c", "aXbYbZc", true},
      {"a*b*c", "aXbYbZ", false},
      {"cookies.sqlite", "cookies.sqlite", true},
      {"cookies.sqlite", "Cookies.sqlite", false},
      {"*.db", "a.db.db", true},
      {"*x", "a\\x", false},
      {"?", "a", true},
      {"?", "", false},
      {"a?c", "abc", true},
      {"a?c", "ac", false},
      {"?", "\xc3\xa9", true},  // one character of two bytes
      {"?x", "\xc3\xa9x", true},
      {"*?", "a", true},
  };
  for (const auto& c : cases) EXPECT_EQ(files::globMatchName(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
}

TEST(Glob, MatchesSortedFolderByFolder) {
  testsupport::TempDir dir;
  // Created out of order, so that the sorted results below cannot come from creation order.
  for (const char* f : {"p\\b.x\\c", "p\\a.x\\c", "p\\a.x\\d", "p\\c.y\\c", "q.x"})
    ASSERT_TRUE(testsupport::writeFile(dir.sub(f)));
  ASSERT_TRUE(testsupport::makeDir(dir.sub("p\\z.x\\c")));  // a folder matches like a file
  EXPECT_EQ(files::glob(dir.sub("p\\*.x\\c")),
            (std::vector<std::string>{dir.sub("p\\a.x\\c"), dir.sub("p\\b.x\\c"), dir.sub("p\\z.x\\c")}));
  EXPECT_EQ(files::glob(dir.sub("p\\a.x\\*")), (std::vector<std::string>{dir.sub("p\\a.x\\c"), dir.sub("p\\a.x\\d")}));
  // Wildcards work at several levels at once; q.x fits the first star but, being a file, leads
  // nowhere.
  EXPECT_EQ(files::glob(dir.sub("*\\*\\d")), (std::vector<std::string>{dir.sub("p\\a.x\\d")}));
  // Without a wildcard the pattern is an existence check: the path itself if present, otherwise an
  // empty list.
  EXPECT_EQ(files::glob(dir.sub("q.x")), (std::vector<std::string>{dir.sub("q.x")}));
  EXPECT_TRUE(files::glob(dir.sub("missing")).empty());
  EXPECT_TRUE(files::glob(dir.sub("missing\\*")).empty());
  EXPECT_TRUE(files::glob(dir.sub("q.x\\*")).empty());  // a file is no folder to look in
}

}  // namespace cleaner
