/*
 * Checks the path functions against tables of inputs and expected results, covering drives,
 * network shares and relative paths. The functions are given plain text, and no test creates the
 * paths it names. Each loop uses EXPECT rather than ASSERT, so one wrong row does not hide the
 * rows after it, and the failure message names the input.
 */
#include "platform/path.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  std::string in;
  std::string want;
};

TEST(CleanPath, FollowsWindowsRules) {
  // A ".." removes the element before it, stops at a root and is kept where a relative path has
  // nothing left to remove: "a\..\.." becomes "..", but "C:\..\..\x" becomes "C:\x". A share is a
  // root too, so ".." never removes its name. A bare "C:" means the current folder of that drive,
  // hence "C:.".
  const Case cases[] = {
      {"", "."},
      {".", "."},
      {"C:/Windows//Temp/", "C:\\Windows\\Temp"},
      {"C:\\", "C:\\"},
      {"C:/", "C:\\"},
      {"C:", "C:."},
      {"C:\\a\\.\\b\\.", "C:\\a\\b"},
      {"C:\\a\\b\\..\\c", "C:\\a\\c"},
      {"C:\\..\\..\\x", "C:\\x"},
      {"C:Temp\\x\\..\\y", "C:Temp\\y"},
      {"C:..\\x", "C:..\\x"},
      {"a/b/", "a\\b"},
      {"a\\..", "."},
      {"a\\..\\..", ".."},
      {"..\\a\\..\\b", "..\\b"},
      {"../../x", "..\\..\\x"},
      {"\\a\\..\\..\\b", "\\b"},
      {"\\\\server\\share", "\\\\server\\share"},
      {"\\\\server\\share\\", "\\\\server\\share\\"},
      {"\\\\server\\share\\dir\\..", "\\\\server\\share\\"},
      {"\\\\server\\share\\dir\\..\\..\\x", "\\\\server\\share\\x"},
      {"//server/share/dir/", "\\\\server\\share\\dir"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::cleanPath(c.in), c.want) << "cleanPath(" << c.in << ")";
}

TEST(JoinPath, JoinsWithBackslashAndCleans) {
  struct JoinCase {
    std::string a, b, want;
  };
  // Empty parts are skipped, so "" and "a/b" give a relative path and not "\a\b". Joining only
  // empty parts gives "", unlike cleanPath, which turns "" into ".".
  const JoinCase cases[] = {
      {"C:\\a", "b", "C:\\a\\b"},
      {"C:\\a\\", "\\b\\", "C:\\a\\b"},
      {"C:\\", "Windows", "C:\\Windows"},
      {"C:\\a", "", "C:\\a"},
      {"", "a/b", "a\\b"},
      {"", "", ""},
      {"a", "..\\..\\b", "..\\b"},
      {"C:\\a", "..\\..\\b", "C:\\b"},
      {"\\\\server\\share", "x", "\\\\server\\share\\x"},
  };
  for (const JoinCase& c : cases)
    EXPECT_EQ(platform::joinPath(c.a, c.b), c.want) << "joinPath(" << c.a << ", " << c.b << ")";
  EXPECT_EQ(platform::joinPath("C:\\Users", "me", "AppData\\Local", "Temp"), "C:\\Users\\me\\AppData\\Local\\Temp");
}

TEST(IsAbsPath, NeedsAVolumeAndARoot) {
  // "C:Temp\x" has a volume but no root, and "\x" a root but no volume, so neither is absolute. A
  // share counts as absolute even without a trailing backslash, but a server alone is no volume.
  const std::pair<std::string, bool> cases[] = {
      {"C:\\x", true},         {"c:/x", true},          {"C:\\", true},
      {"C:", false},           {"C:Temp\\x", false},    {"\\x", false},
      {"x\\y", false},         {"", false},             {"1:\\x", false},
      {"\\\\server\\share", true}, {"\\\\server\\share\\x", true}, {"\\\\server", false},
      {"\\\\server\\", false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(platform::isAbsPath(path), want) << path;
}

TEST(VolumeName, DriveOrShare) {
  // The volume is returned as written, with neither slashes nor letter case changed. An empty
  // server name, as in "\\\x\y", gives no volume.
  const Case cases[] = {
      {"C:\\x", "C:"},
      {"c:", "c:"},
      {"C:rel", "C:"},
      {"\\\\server\\share\\x\\y", "\\\\server\\share"},
      {"//server/share", "//server/share"},
      {"\\\\server", ""},
      {"\\\\\\x\\y", ""},
      {"\\x", ""},
      {"x", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::volumeName(c.in), c.want) << c.in;
}

TEST(BaseName, LastElement) {
  const Case cases[] = {
      {"C:\\a\\b.txt", "b.txt"},
      {"C:\\a\\b\\", "b"},
      {"C:/a/b", "b"},
      {"C:\\", "\\"},
      {"a", "a"},
      {"", "."},
      {"\\\\server\\share\\x", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::baseName(c.in), c.want) << c.in;
}

TEST(DirName, EverythingBeforeTheLastElement) {
  // The result is also cleaned, so slashes turn into backslashes. The parent of a drive's root is
  // that root itself, so code climbing upwards must stop when the path no longer changes.
  const Case cases[] = {
      {"C:\\a\\b", "C:\\a"},
      {"C:\\a", "C:\\"},
      {"C:\\", "C:\\"},
      {"C:/a/b/c.txt", "C:\\a\\b"},
      {"a\\b", "a"},
      {"a", "."},
      {"\\\\server\\share\\x", "\\\\server\\share\\"},
      {"\\\\server\\share\\x\\y", "\\\\server\\share\\x"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::dirName(c.in), c.want) << c.in;
}

}  // namespace
