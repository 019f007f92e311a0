// The protection rule on real files: what the folder variables and the data folder
// cover, whatever the spelling, and what cannot be looked at.
#include <gtest/gtest.h>

#include "platform/path.h"
#include "support/fixture.h"
#include "unit/disk/protection.h"

namespace {

using testsupport::ScopedEnv;

// The system folders and the data folder, all inside one temporary folder.
struct Folders {
  testsupport::TempDir t;
  ScopedEnv localAppData{"LOCALAPPDATA", t.sub("Local")};  // the data folder is created in it
  ScopedEnv systemRoot{"SystemRoot", t.sub("Windows")};
  ScopedEnv programFiles{"ProgramFiles", t.sub("Program Files")};
  ScopedEnv programFilesX86{"ProgramFiles(x86)", t.sub("Program Files (x86)") + "/"};
  ScopedEnv programData{"ProgramData", t.sub("ProgramData")};

  // Makes each file and gives its path.
  std::string file(std::string_view rel) {
    std::string path = t.sub(rel);
    EXPECT_TRUE(testsupport::writeFile(path, "x"));
    return path;
  }
};

TEST(IsProtected, SystemFoldersTheDataFolderAndVolumeRoots) {
  Folders f;
  const std::string data = platform::joinPath(f.t.path(), "Local\\Vantle");
  std::string deep;
  for (char c : std::string_view("abcdef")) deep.append(50, c).push_back('\\');
  const std::pair<std::string, bool> cases[] = {
      {f.file("Windows\\System32\\drivers\\x.sys"), true},
      {f.t.path() + "/Windows/System32//./drivers/x.sys", true},
      {f.t.path() + "\\Games\\..\\Windows\\System32\\drivers\\x.sys", true},
      {f.file("WindowsOld\\Backup\\big.iso"), false},
      {f.file("Program Files\\App\\a.exe"), true},
      {f.file("Program Files (x86)\\app\\big.bin"), true},
      {f.file("ProgramData\\Cache\\c.bin"), true},
      {f.file("Program FilesX\\a.bin"), false},
      {data, true},
      {f.file("Local\\Vantle\\state.json"), true},
      {f.file("Local\\Vantle2\\big.iso"), true},  // beside it, its name begins with the data folder's
      {f.file("Local\\Other\\big.iso"), false},
      {f.file(deep + "long.iso"), false},  // a path over 260 characters
      // Directly in a volume's root (not made: the fixture cannot write there).
      {"C:\\pagefile.sys", true},
      {"D:\\movie.mkv", true},
      {"D:\\", true},
      // What cannot be looked at is never taken for safe, nor is anything on a share.
      {f.t.sub("Films\\gone.mkv"), true},
      {"\\\\server\\share\\video.mp4", true},
      {"\\\\server\\share\\films\\video.mp4", true},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(disk::test::isProtected(path), want) << path;
}

TEST(IsProtected, UnsetOrEmptyVariablesProtectNothing) {
  Folders f;
  const std::string x86 = f.file("Program Files (x86)\\app\\big.bin"), data = f.file("ProgramData\\Cache\\c.bin");
  const std::string files = f.file("Program Files\\App\\a.exe"), windows = f.file("Windows\\System32\\x.sys");
  ScopedEnv noX86("ProgramFiles(x86)", "");
  ScopedEnv noData("ProgramData", "");
  EXPECT_FALSE(disk::test::isProtected(x86));
  EXPECT_FALSE(disk::test::isProtected(data));
  EXPECT_TRUE(disk::test::isProtected(files));
  EXPECT_TRUE(disk::test::isProtected(windows));
  ScopedEnv noRoot("SystemRoot", ""), noFiles("ProgramFiles", "");
  EXPECT_FALSE(disk::test::isProtected(windows));
  EXPECT_FALSE(disk::test::isProtected(files));
}

// A system folder reached through a link is still the system folder.
TEST(IsProtected, ThroughALinkToASystemFolder) {
  Folders f;
  f.file("Windows\\System32\\drivers\\x.sys");
  f.file("Local\\Vantle\\state.json");
  ASSERT_TRUE(testsupport::makeDir(f.t.sub("Games")));
  if (auto e = testsupport::makeDirLink(f.t.sub("Windows"), f.t.sub("Games\\win")))
    GTEST_SKIP() << "no folder links here: " << e.text;
  ASSERT_FALSE(testsupport::makeDirLink(f.t.sub("Local\\Vantle"), f.t.sub("Games\\data")));
  EXPECT_TRUE(disk::test::isProtected(f.t.sub("Games\\win\\System32\\drivers\\x.sys")));
  EXPECT_TRUE(disk::test::isProtected(f.t.sub("Games\\data\\state.json")));
}

}  // namespace
