// The host's Recycle Bin is the freedesktop trash under XDG_DATA_HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fs.h"
#include "platform/host/drive_map.h"
#include "platform/recycle_bin.h"
#include "support/fixture.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

class Trash : public testing::Test {
 protected:
  std::string trash(std::string_view rel) { return data.sub(std::string("Trash\\") + std::string(rel)); }

  // Three items: a file, a folder tree and a link to a file outside the trash.
  void fill() {
    ASSERT_TRUE(testsupport::writeSizedFile(trash("files\\a.txt"), 100));
    ASSERT_TRUE(testsupport::writeSizedFile(trash("files\\dir\\b"), 200));
    ASSERT_TRUE(testsupport::writeSizedFile(trash("files\\dir\\sub\\c"), 50));
    ASSERT_TRUE(testsupport::makeDir(trash("files\\dir\\empty")));
    ASSERT_TRUE(testsupport::writeSizedFile(outside.sub("big"), 10000));
    ASSERT_TRUE(testsupport::makeDir(outside.sub("folder")));
    ASSERT_TRUE(testsupport::writeFile(outside.sub("folder\\keep"), "keep"));
    ASSERT_FALSE(testsupport::makeSymlink(outside.sub("big"), trash("files\\link")));
    ASSERT_FALSE(testsupport::makeSymlink(outside.sub("folder"), trash("files\\dir\\folderlink")));
    for (const char* name : {"a.txt", "dir", "link"})
      ASSERT_TRUE(testsupport::writeFile(trash(std::string("info\\") + name + ".trashinfo"), "[Trash Info]\n"));
  }

  std::int64_t linkSize(const std::string& target) {
    return static_cast<std::int64_t>(platform::host::hostPath(target).value.size());
  }

  void expectOutsideUntouched() {
    EXPECT_EQ(platform::statPath(outside.sub("big"), platform::Follow::no).value.size, 10000);
    EXPECT_EQ(testsupport::listNames(outside.sub("folder")), (std::vector<std::string>{"keep"}));
  }

  TempDir data, outside;
  ScopedEnv xdg{"XDG_DATA_HOME", platform::host::hostPath(data.path()).value};
};

TEST_F(Trash, CountsItemsAndTheWholeContentOfFoldersWithoutFollowingLinks) {
  fill();
  auto info = platform::queryRecycleBin();
  ASSERT_TRUE(info.ok()) << info.error.text;
  EXPECT_EQ(info.value.items, 3);
  EXPECT_EQ(info.value.size, 100 + 200 + 50 + linkSize(outside.sub("big")) + linkSize(outside.sub("folder")));
}

TEST_F(Trash, EmptyingRemovesItemsAndDescriptionsButNothingLinksPointTo) {
  fill();
  ASSERT_FALSE(platform::emptyRecycleBin());
  EXPECT_TRUE(testsupport::listNames(trash("files")).empty());
  EXPECT_TRUE(testsupport::listNames(trash("info")).empty());
  auto info = platform::queryRecycleBin();
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value.items, 0);
  EXPECT_EQ(info.value.size, 0);
  expectOutsideUntouched();
}

TEST_F(Trash, AMissingTrashIsAnEmptyOne) {
  auto info = platform::queryRecycleBin();
  ASSERT_TRUE(info.ok()) << info.error.text;
  EXPECT_EQ(info.value.items, 0);
  EXPECT_EQ(info.value.size, 0);
  EXPECT_FALSE(platform::emptyRecycleBin());
  EXPECT_FALSE(platform::exists(trash("")));
}

TEST_F(Trash, AFilesFolderThatIsALinkIsNeitherCountedNorEmptied) {
  ASSERT_TRUE(testsupport::writeSizedFile(outside.sub("big"), 10000));
  ASSERT_TRUE(testsupport::writeFile(outside.sub("folder\\keep"), "keep"));
  ASSERT_TRUE(testsupport::makeDir(trash("")));
  ASSERT_FALSE(testsupport::makeSymlink(outside.path(), trash("files")));
  EXPECT_EQ(platform::queryRecycleBin().error.code, platform::Errc::notDir);
  EXPECT_EQ(platform::emptyRecycleBin().code, platform::Errc::notDir);
  expectOutsideUntouched();
}

TEST_F(Trash, TheDataFolderFallsBackToHome) {
  ScopedEnv home("HOME", platform::host::hostPath(data.path()).value);
  ScopedEnv noXdg("XDG_DATA_HOME", "");
  ASSERT_TRUE(testsupport::writeSizedFile(data.sub(".local\\share\\Trash\\files\\x"), 7));
  auto info = platform::queryRecycleBin();
  ASSERT_TRUE(info.ok()) << info.error.text;
  EXPECT_EQ(info.value.items, 1);
  EXPECT_EQ(info.value.size, 7);
}

}  // namespace

namespace {

class TrashMove : public testing::Test {
 protected:
  std::string trash(std::string_view rel) { return data.sub(std::string("Trash\\") + std::string(rel)); }

  TempDir data, files;
  ScopedEnv xdg{"XDG_DATA_HOME", platform::host::hostPath(data.path()).value};
};

TEST_F(TrashMove, AFileGoesToFilesWithItsDescriptionAndClashingNamesGetANumber) {
  const std::string a = files.sub("a dir\\movie 1%.mkv"), b = files.sub("b\\movie 1%.mkv");
  ASSERT_TRUE(testsupport::writeSizedFile(a, 10));
  ASSERT_TRUE(testsupport::writeSizedFile(b, 20));
  ASSERT_FALSE(platform::recycleFile(a));
  ASSERT_FALSE(platform::recycleFile(b));
  EXPECT_FALSE(platform::exists(a));
  EXPECT_EQ(testsupport::listNames(trash("files")), (std::vector<std::string>{"movie 1%.mkv", "movie 1%.mkv.2"}));
  EXPECT_EQ(platform::statPath(trash("files\\movie 1%.mkv.2"), platform::Follow::no).value.size, 20);
  auto info = platform::readFile(trash("info\\movie 1%.mkv.2.trashinfo"));
  ASSERT_TRUE(info.ok());
  std::string host = platform::host::hostPath(files.path()).value;
  EXPECT_TRUE(info.value.starts_with("[Trash Info]\nPath=" + host + "/b/movie%201%25.mkv\nDeletionDate=")) << info.value;
  EXPECT_EQ(info.value.size(), info.value.find("DeletionDate=") + 13 + 19 + 1) << info.value;
  EXPECT_EQ(platform::queryRecycleBin().value.items, 2);  // what the cleaner's target sees
}

TEST_F(TrashMove, AFileOnAnotherFileSystemIsRefusedAsDeclined) {
  struct stat shm, tmp;
  if (stat("/dev/shm", &shm) != 0 || stat(platform::host::hostPath(data.path()).value.c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  testsupport::ScopedEnv drives("VANTLE_DRIVES", "S=/dev/shm");
  const std::string name = "vantle-trash-test-" + std::to_string(getpid());
  const std::string file = "S:\\" + name;
  ASSERT_TRUE(testsupport::writeSizedFile(file, 5));
  platform::Error e = platform::recycleFile(file);
  EXPECT_EQ(e.text, "Cancelled.");
  EXPECT_TRUE(platform::exists(file));
  EXPECT_TRUE(testsupport::listNames(trash("info")).empty());
  testsupport::removeTree(file);
}

}  // namespace
