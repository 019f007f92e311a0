/*
 * Checks the composition of the Windows product name against a table, then reads the real machine
 * once. The table fixes exact strings, while the machine check mostly tests ranges, since cores,
 * memory and uptime differ from host to host.
 */
#include <gtest/gtest.h>

#include "platform/sys_info.h"
#include "support/fixture.h"
#include "support/registry.h"

namespace {

TEST(OsName, RenamesWindows11AddsTheDisplayVersionAndTrims) {
  struct Case {
    const char *product, *build, *display, *want;
  };
  // Build 22000 is the first that turns 10 into 11: 22000 renames, 21999 does not. Only the first
  // "Windows 10" in the product changes, as the row with two of them shows.
  const Case cases[] = {
      {"Windows 10 Pro", "22631", "23H2", "Windows 11 Pro 23H2"},
      {"Windows 10 Pro", "22000", "", "Windows 11 Pro"},
      {"Windows 10 Pro", "21999", "22H2", "Windows 10 Pro 22H2"},
      {"Windows 10 Pro", "", "22H2", "Windows 10 Pro 22H2"},      // no build: no renaming
      {"Windows 10 Pro", "22631x", "", "Windows 10 Pro"},         // not a number
      {"Windows 10 Pro", " 22631", "", "Windows 10 Pro"},
      {"Windows 10 Pro, not Windows 10 Home", "26100", "", "Windows 11 Pro, not Windows 10 Home"},
      {"", "22631", "23H2", "23H2"},                              // the leading space goes
      {"  Windows 10 Home ", "19045", "", "Windows 10 Home"},
      {"", "", "", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(platform::osName(c.product, c.build, c.display), c.want) << c.product << "|" << c.build;
}

TEST(SysInfo, ReportsThisMachine) {
  testsupport::ScopedRegistry reg({});
  // The user name is the one exact value expected below, so it is pinned through the environment
  // first.
  testsupport::ScopedEnv user("USERNAME", "tester");
  platform::SysInfo info = platform::sysInfo();
  EXPECT_GE(info.Cores, 1);
  EXPECT_EQ(info.User, "tester");
  EXPECT_FALSE(info.Computer.empty());
  EXPECT_GT(info.MemTotal, 0u);
  EXPECT_LE(info.MemFree, info.MemTotal);
  EXPECT_LE(info.MemLoad, 100u);
  EXPECT_GT(info.UptimeSec, 0);
}

}  // namespace
