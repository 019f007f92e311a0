/*
 * Checks how the bytes that mark a startup entry on or off are read and written, and the fixed
 * list of startup locations.
 */
#include <gtest/gtest.h>

#include "startup/locations.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(Approval, TheFirstBytesLowestBitSaysDisabled) {
  // Odd first bytes mean disabled, whatever the length; empty data counts as enabled.
  const std::pair<Bytes, bool> cases[] = {
      {{0x03, 0, 0, 0}, false}, {{0x01}, false}, {{0x07}, false}, {{0x02, 0, 0}, true},
      {{0x06}, true},           {{0x00}, true},  {{}, true},
  };
  for (const auto& [data, enabled] : cases)
    EXPECT_EQ(startup::approvedEnabled(data), enabled) << ::testing::PrintToString(data);
}

TEST(Approval, SwitchingWritesTwelveBytesWithTheFiletimeWhenOff) {
  const std::int64_t newYear2024 = 1'704'067'200'000'000'000;  // 2024-01-01 00:00:00 UTC, ns
  // FILETIME counts 100 ns steps from 1601: (1704067200 + 11644473600) * 10^7 is
  // 0x01da3c457689c000, stored lowest byte first after the four flag bytes.
  EXPECT_EQ(startup::approvalBytes(false, newYear2024),
            (Bytes{0x03, 0, 0, 0, 0x00, 0xc0, 0x89, 0x76, 0x45, 0x3c, 0xda, 0x01}));
  // 99 ns is less than one step and is cut off.
  EXPECT_EQ(startup::approvalBytes(false, newYear2024 + 99), startup::approvalBytes(false, newYear2024));
  EXPECT_EQ(startup::approvalBytes(true, newYear2024), (Bytes{0x02, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST(Locations, FiveInOrderWithTheirFolders) {
  auto locs = startup::startupLocs();
  // Fatal, because the indexes below need all five.
  ASSERT_EQ(locs.size(), 5u);
  std::vector<std::string> ids, labels;
  for (const auto& l : locs) ids.push_back(l.id), labels.push_back(l.label);
  EXPECT_EQ(ids, (std::vector<std::string>{"hkcu", "hklm", "hklm32", "fold", "foldall"}));
  EXPECT_EQ(labels[2], "Registry \xc2\xb7 all users (32-bit)");
  EXPECT_EQ(locs[2].apPath, "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run32");
  EXPECT_EQ(locs[4].apRoot, platform::RegRoot::localMachine);
  EXPECT_TRUE(locs[4].admin && !locs[3].admin);
}

}  // namespace
