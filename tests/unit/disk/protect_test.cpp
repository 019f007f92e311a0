// The protection rule, with and without the folder variables.
#include <gtest/gtest.h>

#include "disk/protect.h"
#include "platform/path.h"
#include "support/fixture.h"

namespace {

using testsupport::ScopedEnv;

struct Folders {
  testsupport::TempDir local;  // the data folder is created in it
  ScopedEnv localAppData{"LOCALAPPDATA", local.path()};
  ScopedEnv systemRoot{"SystemRoot", "C:\\Windows"};
  ScopedEnv programFiles{"ProgramFiles", "C:\\Program Files"};
  ScopedEnv programFilesX86{"ProgramFiles(x86)", "c:/program files (x86)/"};
  ScopedEnv programData{"ProgramData", "C:\\ProgramData"};
};

TEST(IsProtected, SystemFoldersTheDataFolderAndVolumeRoots) {
  Folders f;
  const std::string data = platform::joinPath(f.local.path(), "Vantle");
  const std::pair<std::string, bool> cases[] = {
      {"C:\\Windows\\System32\\drivers\\x.sys", true},
      {"c:\\windows\\x", true},
      {"C:/WINDOWS//Temp/./y.log", true},
      {"C:\\Windows", true},  // in the drive's root
      {"C:\\WindowsOld\\Backup\\big.iso", false},
      {"C:\\Games\\..\\Windows\\x.dll", true},
      {"C:\\Program Files\\App\\a.exe", true},
      {"c:/program files (x86)/app/big.bin", true},
      {"C:\\ProgramData\\Cache\\c.bin", true},
      {"C:\\Program FilesX\\a.bin", false},
      {"C:\\pagefile.sys", true},
      {"D:\\movie.mkv", true},
      {"D:\\", true},
      {"D:\\Films\\movie.mkv", false},
      {"D:\\Films\\", true},  // a folder in the root, trailing separator and all
      {"D:\\Films\\2024\\", false},
      {"\\\\server\\share\\video.mp4", true},
      {"\\\\server\\share\\films\\video.mp4", false},
      {data, true},
      {data + "\\state.json", true},
      {data + "2\\big.iso", true},  // a folder beside it whose name begins with its name
      {f.local.path() + "\\Other\\big.iso", false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(disk::isProtected(path), want) << path;
}

TEST(IsProtected, UnsetOrEmptyVariablesProtectNothing) {
  Folders f;
  ScopedEnv noX86("ProgramFiles(x86)", "");
  ScopedEnv noData("ProgramData", "");
  EXPECT_FALSE(disk::isProtected("C:\\Program Files (x86)\\app\\big.bin"));
  EXPECT_FALSE(disk::isProtected("C:\\ProgramData\\Cache\\c.bin"));
  EXPECT_TRUE(disk::isProtected("C:\\Program Files\\App\\a.exe"));
  EXPECT_TRUE(disk::isProtected("C:\\Windows\\x"));
  EXPECT_TRUE(disk::isProtected("C:\\pagefile.sys"));
  ScopedEnv noRoot("SystemRoot", ""), noFiles("ProgramFiles", "");
  EXPECT_FALSE(disk::isProtected("C:\\Windows\\System32\\drivers\\x.sys"));
  EXPECT_FALSE(disk::isProtected("C:\\Program Files\\App\\a.exe"));
  EXPECT_TRUE(disk::isProtected("C:\\hiberfil.sys"));
}

}  // namespace
