/*
 * Checks how VANTLE_DRIVES ties drive letters to host folders, in both directions, and then what
 * builds on that: native paths, environment values, the data folder and the program's own path.
 * Several tests change the variable halfway and expect the next call to follow, so the map must
 * not be remembered between calls. The expected paths are plain text and hold whether or not
 * folders such as /mnt/data exist.
 */
#include "platform/host/drive_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/env.h"
#include "platform/native_path.h"
#include "platform/system.h"
#include "support/fixture.h"

namespace {

using platform::host::hostPath;
using platform::host::windowsPath;
using testsupport::ScopedEnv;

TEST(DriveMap, WindowsPathsMapToTheDrivesFolders) {
  // The last item has a small letter and a slash at the end; it must work as drive E with the
  // folder /srv/e.
  ScopedEnv drives("VANTLE_DRIVES", "C=/;D=/mnt/data;e=/srv/e/");
  const std::pair<std::string, std::string> cases[] = {
      {"C:\\tmp\\x", "/tmp/x"},
      {"c:/tmp//x/", "/tmp/x"},
      {"C:\\", "/"},
      {"D:\\a\\b", "/mnt/data/a/b"},
      {"d:\\", "/mnt/data"},
      {"E:\\k", "/srv/e/k"},
      {"C:\\..\\..\\etc", "/etc"},
      {"D:\\..\\..\\x", "/mnt/data/x"},  // never above the drive's folder
  };
  // Letters match in either case, both kinds of slash separate names, and doubled or trailing ones
  // drop out: c:/tmp//x/ becomes /tmp/x.
  for (const auto& [in, want] : cases) {
    auto r = hostPath(in);
    EXPECT_TRUE(r.ok()) << in;
    EXPECT_EQ(r.value(), want) << in;
  }
  // Only a listed drive letter followed by a slash can be mapped. A drive not in the list, a
  // share, a path relative to a drive or to the current folder and an empty path all give
  // notFound.
  for (const char* in : {"F:\\x", "\\\\server\\share\\x", "C:tmp", "tmp\\x", "\\tmp", ""})
    EXPECT_EQ(hostPath(in).error.code, platform::Errc::notFound) << in;
}

TEST(DriveMap, CIsTheRootUnlessRemapped) {
  {
    ScopedEnv drives("VANTLE_DRIVES", "");
    EXPECT_EQ(hostPath("C:\\x").value(), "/x");
    EXPECT_FALSE(hostPath("D:\\x").ok());
  }
  {
    // Naming other drives does not take C away; it stays at / until the list itself gives it a
    // folder.
    ScopedEnv drives("VANTLE_DRIVES", "D=/mnt");
    EXPECT_EQ(hostPath("C:\\x").value(), "/x");
  }
  ScopedEnv drives("VANTLE_DRIVES", "C=/home/me");
  EXPECT_EQ(hostPath("C:\\x").value(), "/home/me/x");
  EXPECT_EQ(windowsPath("/home/me/x"), "C:\\x");
  // With C moved to /home/me no drive covers /etc, so it has no Windows form at all.
  EXPECT_EQ(windowsPath("/etc"), std::nullopt);
}

TEST(DriveMap, HostPathsTakeTheDriveWithTheLongestFolder) {
  ScopedEnv drives("VANTLE_DRIVES", "C=/;D=/mnt/data;E=/mnt/data/deep");
  const std::pair<std::string, std::string> cases[] = {
      {"/mnt/data/deep/x", "E:\\x"},
      {"/mnt/data/x/y", "D:\\x\\y"},
      {"/mnt/data", "D:\\"},
      {"/mnt/database", "C:\\mnt\\database"},  // a prefix, but not of whole names
      {"/", "C:\\"},
      {"/home//me/./x/", "C:\\home\\me\\x"},
  };
  // /mnt/data/deep/x lies below the folders of C, D and E, and E wins with the longest one.
  // /mnt/database is not below /mnt/data, which leaves it to C.
  for (const auto& [in, want] : cases) EXPECT_EQ(windowsPath(in), want) << in;
  EXPECT_EQ(windowsPath("relative/x"), std::nullopt);
  EXPECT_EQ(windowsPath(""), std::nullopt);
}

// Text that maps to no drive comes back unchanged, so the call can be applied to arguments such as
// --flag as well as to paths.
TEST(DriveMap, NativePathIsTheHostPathWhenThereIsOne) {
  ScopedEnv drives("VANTLE_DRIVES", "D=/mnt/data");
  EXPECT_EQ(platform::nativePath("D:\\ui\\profile"), "/mnt/data/ui/profile");
  EXPECT_EQ(platform::nativePath("E:\\x"), "E:\\x");
  EXPECT_EQ(platform::nativePath("--flag"), "--flag");
}

TEST(HostEnv, FolderValuesReadInWindowsForm) {
  ScopedEnv drives("VANTLE_DRIVES", "C=/;H=/home");
  ScopedEnv home("VANTLE_TEST_HOME", "/home/me");
  ScopedEnv root("VANTLE_TEST_ROOT", "/var/tmp");
  ScopedEnv win("VANTLE_TEST_WIN", "C:\\already");
  ScopedEnv text("VANTLE_TEST_TEXT", "just text");
  // Both / and /home cover this value; the longer folder belongs to H, which gives H:\me.
  EXPECT_EQ(platform::getEnv("VANTLE_TEST_HOME"), "H:\\me");
  EXPECT_EQ(platform::getEnv("VANTLE_TEST_ROOT"), "C:\\var\\tmp");
  EXPECT_EQ(platform::getEnv("VANTLE_TEST_WIN"), "C:\\already");
  EXPECT_EQ(platform::getEnv("VANTLE_TEST_TEXT"), "just text");
  EXPECT_EQ(platform::getEnv("VANTLE_TEST_UNSET"), "");
  {
    ScopedEnv only("VANTLE_DRIVES", "C=/home");
    EXPECT_EQ(platform::getEnv("VANTLE_TEST_ROOT"), "/var/tmp");  // no drive covers it
  }

  // Setting does not convert: the raw text is what std::getenv sees. An empty value removes the
  // variable, which is why a null pointer is expected further down.
  platform::setEnv("VANTLE_TEST_TEXT", "C:\\raw");
  EXPECT_STREQ(std::getenv("VANTLE_TEST_TEXT"), "C:\\raw");
  platform::setEnv("VANTLE_TEST_TEXT", "");
  EXPECT_EQ(std::getenv("VANTLE_TEST_TEXT"), nullptr);
}

// XDG_DATA_HOME is used when it is an absolute path. Relative or empty, it gives way to
// .local/share below HOME, and the result is in Windows form each time.
TEST(HostEnv, LocalDataFallbackIsTheUsersDataFolder) {
  ScopedEnv drives("VANTLE_DRIVES", "");
  ScopedEnv home("HOME", "/home/me");
  {
    ScopedEnv xdg("XDG_DATA_HOME", "/data/xdg");
    EXPECT_EQ(platform::localDataFallback(), "C:\\data\\xdg");
  }
  {
    ScopedEnv xdg("XDG_DATA_HOME", "relative/xdg");  // not absolute: ignored
    EXPECT_EQ(platform::localDataFallback(), "C:\\home\\me\\.local\\share");
  }
  ScopedEnv xdg("XDG_DATA_HOME", "");
  EXPECT_EQ(platform::localDataFallback(), "C:\\home\\me\\.local\\share");
}

TEST(HostSystem, ExecutablePathIsThisProgramInWindowsForm) {
  auto exe = platform::executablePath();
  ASSERT_TRUE(exe.ok()) << exe.error.text;
  char buf[4096];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf);
  ASSERT_GT(n, 0);
  // readlink does not end its text with a nul, so the string is built from the returned length.
  EXPECT_EQ(hostPath(exe.value()).value(), std::string(buf, static_cast<size_t>(n)));
  // rfind from position 0 can match just at the start. This test leaves VANTLE_DRIVES as it finds
  // it, so C has to be the drive that covers the program.
  EXPECT_EQ(exe.value().rfind("C:\\", 0), 0u);
}

}  // namespace
