// The host's second drive letter: a drive mapped onto a folder that C: reaches too.
#include <gtest/gtest.h>

#include "platform/host/drive_map.h"
#include "support/fixture.h"
#include "unit/disk/protection.h"

namespace {

using testsupport::ScopedEnv;

TEST(IsProtectedHost, TheSameFilesUnderASecondDriveLetter) {
  testsupport::TempDir t;
  ScopedEnv drives("VANTLE_DRIVES", "C=/;Q=" + platform::host::hostPath(t.path()).value());
  ScopedEnv systemRoot("SystemRoot", t.sub("Windows"));
  ScopedEnv programData("ProgramData", "Q:\\ProgramData");
  ScopedEnv localAppData("LOCALAPPDATA", t.sub("Local"));
  for (const char* rel : {"Windows\\System32\\x.sys", "ProgramData\\c.bin", "Local\\Vantle\\state.json", "Games\\big.iso",
                          "loose.bin"})
    ASSERT_TRUE(testsupport::writeFile(t.sub(rel), "x"));
  const std::pair<std::string, bool> cases[] = {
      {"Q:\\Windows\\System32\\x.sys", true},
      {t.sub("ProgramData\\c.bin"), true},
      {"Q:\\Local\\Vantle\\state.json", true},
      {"Q:\\Local\\Vantle", true},
      {"Q:\\loose.bin", true},
      {t.sub("loose.bin"), true},  // directly in the root of Q:, whatever the letter
      {"Q:\\Games\\big.iso", false},
      {t.sub("Games\\big.iso"), false},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(disk::test::isProtected(path), want) << path;
}

}  // namespace
