// Host drives: the mapped folders, measured with statvfs.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include "disk/disk.h"
#include "platform/host/drive_map.h"
#include "support/fixture.h"

namespace {

TEST(HostDrives, MappedFoldersThatExistWithTheirSpaceNoLabelNeverRemovable) {
  testsupport::TempDir dir;
  const std::string folder = platform::host::hostPath(dir.path()).value();
  testsupport::ScopedEnv drives("VANTLE_DRIVES", "e=" + folder + ";D=" + folder + "/missing");
  auto list = disk::diskList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].Root, "C:\\");
  EXPECT_EQ(list[1].Root, "E:\\");
  struct statvfs vfs;
  ASSERT_EQ(statvfs(folder.c_str(), &vfs), 0);
  EXPECT_EQ(list[1].Total, static_cast<std::uint64_t>(vfs.f_blocks) * vfs.f_frsize);
  // Free counts every free block, also those kept for the superuser.
  EXPECT_GE(list[1].Free, static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize);
  for (const auto& d : list) {
    EXPECT_EQ(d.Label, "");
    EXPECT_FALSE(d.Removable);
  }
}

}  // namespace
