// Windows spellings of one file: the long-path prefix, the trailing dots and spaces that
// the system drops, other letter case, and another drive letter for the same disk.
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/env.h"
#include "platform/fs.h"
#include "support/fixture.h"
#include "support/windows/wine.h"
#include "unit/disk/protection.h"

namespace {

using testsupport::ScopedEnv;

std::string systemFolder() {
  wchar_t buf[MAX_PATH];
  UINT n = GetSystemDirectoryW(buf, MAX_PATH);
  std::string out;
  for (UINT i = 0; i < n; ++i) out.push_back(static_cast<char>(buf[i]));  // ASCII on every system
  return out;
}

// Under Wine, Z: is the Unix root, so Z: and the prefix's own path reach C:'s files too.
std::string underZ(const std::string& cPath) {
  std::string prefix = platform::getEnv("WINEPREFIX");
  if (prefix.empty() || prefix[0] != '/') return "";
  for (char& c : prefix)
    if (c == '/') c = '\\';
  return "Z:" + prefix + "\\drive_c" + cPath.substr(2);
}

TEST(IsProtectedWindows, EverySpellingOfASystemFile) {
  const std::string root = platform::getEnv("SystemRoot");  // C:\windows
  const std::string dll = systemFolder() + "\\kernel32.dll";
  ASSERT_EQ(dll.rfind(root, 0), 0u) << dll;
  const std::string below = dll.substr(root.size());  // \system32\kernel32.dll
  std::vector<std::string> spellings = {
      dll,
      "\\\\?\\" + dll,
      root + "." + below,
      dll + ". .",
      root + "\\SYSTEM32.\\Kernel32.DLL",
  };
  if (testsupport::underWine()) spellings.push_back(underZ(dll));
  for (const std::string& path : spellings) {
    EXPECT_TRUE(platform::exists(path)) << path;  // the spelling reaches the file
    EXPECT_TRUE(disk::test::isProtected(path)) << path;
  }
}

TEST(IsProtectedWindows, TheLongPathPrefixChangesNothing) {
  testsupport::TempDir t;
  ScopedEnv programFiles("ProgramFiles", t.sub("Program Files"));
  ScopedEnv localAppData("LOCALAPPDATA", t.sub("Local"));
  for (const char* rel : {"Program Files\\App\\a.exe", "Local\\Vantle\\state.json", "Games\\big.iso"})
    ASSERT_TRUE(testsupport::writeFile(t.sub(rel), "x"));
  const std::pair<std::string, bool> cases[] = {
      {"\\\\?\\" + t.sub("Program Files\\App\\a.exe"), true},
      {t.sub("Program Files.\\App\\a.exe. "), true},
      {"\\\\?\\" + t.sub("Local\\Vantle\\state.json"), true},
      {"\\\\?\\" + t.sub("Games\\big.iso"), false},
      {t.sub("Games.\\big.iso"), false},
  };
  for (const auto& [path, want] : cases) {
    EXPECT_TRUE(platform::exists(path)) << path;
    EXPECT_EQ(disk::test::isProtected(path), want) << path;
  }
}

// Wine runs as whoever started it and may write to C:\ itself; Windows needs rights.
TEST(IsProtectedWindows, DirectlyInADriveRootUnderAnySpelling) {
  const std::string file = "C:\\vantle-root-test.bin";
  HANDLE h = CreateFileW(L"C:\\vantle-root-test.bin", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) GTEST_SKIP() << "cannot write to C:\\ here";
  CloseHandle(h);
  std::vector<std::string> spellings = {file, "\\\\?\\" + file, "C:\\vantle-root-test.bin. "};
  if (testsupport::underWine()) spellings.push_back(underZ(file));
  for (const std::string& path : spellings) {
    EXPECT_TRUE(platform::exists(path)) << path;
    EXPECT_TRUE(disk::test::isProtected(path)) << path;
  }
  DeleteFileW(L"C:\\vantle-root-test.bin");
}

}  // namespace
