// The host's Recycle Bin is the freedesktop trash under XDG_DATA_HOME.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>

#include "platform/entry.h"
#include "platform/fs.h"
#include "platform/host/drive_map.h"
#include "platform/path.h"
#include "platform/recycle_bin.h"
#include "support/fixture.h"

namespace {

using testsupport::ScopedEnv;
using testsupport::TempDir;

// Fixture for querying, listing and emptying the trash. XDG_DATA_HOME names data, so the trash is
// its Trash folder, which no test finds there until it or fill() makes one. The outside folder
// holds what the links in the trash point to.
class Trash : public testing::Test {
 protected:
  std::string trash(std::string_view rel) { return data.sub(std::string("Trash\\") + std::string(rel)); }

  // Three items: a file, a folder tree and a link to a file outside the trash.
  void fill() {
    // The write helpers return true on success, while makeSymlink returns an error that is false
    // on success, hence the mix of ASSERT_TRUE and ASSERT_FALSE. The sizes differ so that a wrong
    // total shows what was missed or added.
    ASSERT_TRUE(testsupport::writeSizedFile(trash("files\\a.txt"), 100));
    ASSERT_TRUE(testsupport::writeSizedFile(trash("files\\dir\\b"), 200));
    ASSERT_TRUE(testsupport::writeSizedFile(trash("files\\dir\\sub\\c"), 50));
    ASSERT_TRUE(testsupport::makeDir(trash("files\\dir\\empty")));
    ASSERT_TRUE(testsupport::writeSizedFile(outside.sub("big"), 10000));
    ASSERT_TRUE(testsupport::makeDir(outside.sub("folder")));
    ASSERT_TRUE(testsupport::writeFile(outside.sub("folder\\keep"), "keep"));
    ASSERT_FALSE(testsupport::makeSymlink(outside.sub("big"), trash("files\\link")));
    ASSERT_FALSE(testsupport::makeSymlink(outside.sub("folder"), trash("files\\dir\\folderlink")));
    // Only the header is written, with no Path or DeletionDate line, so an item listed from such a
    // description has to do without both.
    for (const char* name : {"a.txt", "dir", "link"})
      ASSERT_TRUE(testsupport::writeFile(trash(std::string("info\\") + name + ".trashinfo"), "[Trash Info]\n"));
  }

  // A symbolic link's own size is the length of the target text stored in it. That text is the
  // host path, so its length is taken and not that of the backslash form.
  std::int64_t linkSize(const std::string& target) {
    return static_cast<std::int64_t>(platform::host::hostPath(target).value().size());
  }

  // Follow::no makes this look at the file itself, and the exact name list shows that nothing was
  // removed from or added to the linked folder.
  void expectOutsideUntouched() {
    EXPECT_EQ(platform::statPath(outside.sub("big"), platform::Follow::no).value().size, 10000);
    EXPECT_EQ(testsupport::listNames(outside.sub("folder")), (std::vector<std::string>{"keep"}));
  }

  // Members are initialized in the order they are declared, so data must stay above xdg, which
  // reads its path.
  TempDir data, outside;
  ScopedEnv xdg{"XDG_DATA_HOME", platform::host::hostPath(data.path()).value()};
};

TEST_F(Trash, CountsItemsAndTheWholeContentOfFoldersWithoutFollowingLinks) {
  fill();
  auto info = platform::queryRecycleBin();
  ASSERT_TRUE(info.ok()) << info.error.text;
  // Only the entries directly in files count as items: a.txt, dir and link. What lies inside dir
  // adds to the size but not to the count.
  EXPECT_EQ(info.value().items, 3);
  // Each link adds just its own length. Following the one to big would add 10000 bytes instead.
  EXPECT_EQ(info.value().size, 100 + 200 + 50 + linkSize(outside.sub("big")) + linkSize(outside.sub("folder")));
}

TEST_F(Trash, EmptyingRemovesItemsAndDescriptionsButNothingLinksPointTo) {
  fill();
  ASSERT_FALSE(platform::emptyRecycleBin());
  EXPECT_TRUE(testsupport::listNames(trash("files")).empty());
  EXPECT_TRUE(testsupport::listNames(trash("info")).empty());
  auto info = platform::queryRecycleBin();
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value().items, 0);
  EXPECT_EQ(info.value().size, 0);
  expectOutsideUntouched();
}

TEST_F(Trash, ListsItemsByTheirDescriptions) {
  fill();
  const std::string from = outside.sub("docs");
  const std::string hostFrom = platform::host::hostPath(from).value();
  // This replaces the bare description from fill(). The CRLF line ends and the %20 must both be
  // decoded, or the name would come out as My%20Notes.txt or the date with a stray return
  // character.
  ASSERT_TRUE(testsupport::writeFile(trash("info\\a.txt.trashinfo"),
                                     "[Trash Info]\r\nPath=" + hostFrom + "/My%20Notes.txt\r\n"
                                     "DeletionDate=2024-05-01T10:00:00\r\n"));
  auto items = platform::listRecycleBin();
  ASSERT_TRUE(items.ok()) << items.error.text;
  // Sorting makes the indexes below independent of the order of the listing. Capitals sort before
  // small letters, so "My Notes.txt" is 0, "dir" is 1 and "link" is 2.
  std::sort(items.value().begin(), items.value().end(), [](auto& a, auto& b) { return a.name < b.name; });
  ASSERT_EQ(items.value().size(), 3u);
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 4 mean May 2024. The date in a
  // description is local time, and tm_isdst = -1 lets mktime work out whether summer time applied.
  local.tm_year = 124, local.tm_mon = 4, local.tm_mday = 1, local.tm_hour = 10, local.tm_isdst = -1;
  const auto& notes = items.value()[0];
  EXPECT_EQ(notes.name, "My Notes.txt");
  EXPECT_EQ(notes.from, from);
  EXPECT_EQ(notes.size, 100);
  EXPECT_EQ(notes.deletedMs, static_cast<std::int64_t>(std::mktime(&local)) * 1000);
  // Descriptions without a path or a date: the name in the trash, nothing else known.
  EXPECT_EQ(items.value()[1].name, "dir");
  // 250 is b with 200 bytes plus sub\c with 50. The empty folder adds nothing and folderlink only
  // its own length.
  EXPECT_EQ(items.value()[1].size, 250 + linkSize(outside.sub("folder")));
  EXPECT_EQ(items.value()[1].from, "");
  EXPECT_EQ(items.value()[1].deletedMs, 0);
}

TEST_F(Trash, AMissingTrashIsAnEmptyOne) {
  auto info = platform::queryRecycleBin();
  ASSERT_TRUE(info.ok()) << info.error.text;
  EXPECT_EQ(info.value().items, 0);
  EXPECT_EQ(info.value().size, 0);
  auto items = platform::listRecycleBin();
  ASSERT_TRUE(items.ok()) << items.error.text;
  EXPECT_TRUE(items.value().empty());
  // With nothing to empty the call still succeeds, and the next check shows that none of the three
  // calls created the Trash folder.
  EXPECT_FALSE(platform::emptyRecycleBin());
  EXPECT_FALSE(platform::exists(trash("")));
}

TEST_F(Trash, AFilesFolderThatIsALinkIsNeitherCountedNorEmptied) {
  ASSERT_TRUE(testsupport::writeSizedFile(outside.sub("big"), 10000));
  ASSERT_TRUE(testsupport::writeFile(outside.sub("folder\\keep"), "keep"));
  ASSERT_TRUE(testsupport::makeDir(trash("")));
  // The link leads to a real folder with content, so following it would count, or delete, big and
  // folder. Both calls must report notDir instead of treating the trash as empty.
  ASSERT_FALSE(testsupport::makeSymlink(outside.path(), trash("files")));
  EXPECT_EQ(platform::queryRecycleBin().error.code, platform::Errc::notDir);
  EXPECT_EQ(platform::emptyRecycleBin().code, platform::Errc::notDir);
  expectOutsideUntouched();
}

TEST_F(Trash, TheDataFolderFallsBackToHome) {
  ScopedEnv home("HOME", platform::host::hostPath(data.path()).value());
  // The fixture has already set this variable to data, so it has to be overridden here for HOME to
  // matter. The trash is then expected under .local\share in the home folder.
  ScopedEnv noXdg("XDG_DATA_HOME", "");
  ASSERT_TRUE(testsupport::writeSizedFile(data.sub(".local\\share\\Trash\\files\\x"), 7));
  auto info = platform::queryRecycleBin();
  ASSERT_TRUE(info.ok()) << info.error.text;
  EXPECT_EQ(info.value().items, 1);
  EXPECT_EQ(info.value().size, 7);
}

}  // namespace

namespace {

// Fixture for moving files into the trash: data receives the trash, files holds what is to be
// moved.
class TrashMove : public testing::Test {
 protected:
  std::string trash(std::string_view rel) { return data.sub(std::string("Trash\\") + std::string(rel)); }
  // Opens the file by its folder and its name in that folder. Tests that change the tree between
  // opening and moving call this and recycleFile separately; the others use recycle().
  static platform::HeldFile held(const std::string& path) {
    auto h = platform::holdFileBelow(platform::dirName(path), platform::baseName(path));
    EXPECT_TRUE(h.ok()) << path << ": " << h.error.text;
    return std::move(h.value());
  }
  static platform::Error recycle(const std::string& path) { return platform::recycleFile(held(path)); }

  TempDir data, files;
  ScopedEnv xdg{"XDG_DATA_HOME", platform::host::hostPath(data.path()).value()};
};

TEST_F(TrashMove, AFileGoesToFilesWithItsDescriptionAndClashingNamesGetANumber) {
  // Both files have the same name in different folders, which forces the clash. The space and the
  // percent sign are there because a description has to encode them.
  const std::string a = files.sub("a dir\\movie 1%.mkv"), b = files.sub("b\\movie 1%.mkv");
  ASSERT_TRUE(testsupport::writeSizedFile(a, 10));
  ASSERT_TRUE(testsupport::writeSizedFile(b, 20));
  ASSERT_FALSE(recycle(a));
  ASSERT_FALSE(recycle(b));
  EXPECT_FALSE(platform::exists(a));
  // The number goes after the whole name, extension included, and the description of the second
  // file follows it: "movie 1%.mkv.2.trashinfo".
  EXPECT_EQ(testsupport::listNames(trash("files")), (std::vector<std::string>{"movie 1%.mkv", "movie 1%.mkv.2"}));
  EXPECT_EQ(platform::statPath(trash("files\\movie 1%.mkv.2"), platform::Follow::no).value().size, 20);
  auto info = platform::readFile(trash("info\\movie 1%.mkv.2.trashinfo"));
  ASSERT_TRUE(info.ok());
  std::string host = platform::host::hostPath(files.path()).value();
  // Path keeps the original name without the added number, with the space as %20 and the percent
  // sign as %25.
  EXPECT_TRUE(info.value().starts_with("[Trash Info]\nPath=" + host + "/b/movie%201%25.mkv\nDeletionDate=")) << info.value();
  // 13 is the length of "DeletionDate=", 19 that of a date such as 2024-05-01T10:00:00, and 1 the
  // final newline, so nothing may follow the date.
  EXPECT_EQ(info.value().size(), info.value().find("DeletionDate=") + 13 + 19 + 1) << info.value();
  EXPECT_EQ(platform::queryRecycleBin().value().items, 2);  // what the cleaner's target sees
}

TEST_F(TrashMove, AFileOnAnotherFileSystemIsRefusedAsDeclined) {
  struct stat shm, tmp;
  // A rename cannot cross file systems, so the test needs two. It is skipped where /dev/shm is
  // missing or on the same device as the trash.
  if (stat("/dev/shm", &shm) != 0 || stat(platform::host::hostPath(data.path()).value().c_str(), &tmp) != 0 ||
      shm.st_dev == tmp.st_dev)
    GTEST_SKIP() << "no second file system at /dev/shm";
  testsupport::ScopedEnv drives("VANTLE_DRIVES", "S=/dev/shm");
  // /dev/shm is shared by the whole machine, so the process id keeps test runs at the same time
  // from using one name.
  const std::string name = "vantle-trash-test-" + std::to_string(getpid());
  const std::string file = "S:\\" + name;
  ASSERT_TRUE(testsupport::writeSizedFile(file, 5));
  platform::Error e = recycle(file);
  EXPECT_EQ(e.text, "Cancelled.");
  EXPECT_TRUE(platform::exists(file));
  // A refused move must not leave a description behind for an item that never arrived.
  EXPECT_TRUE(testsupport::listNames(trash("info")).empty());
  // The file lies outside both temporary folders, so it is removed here.
  testsupport::removeTree(file);
}

// The file is moved from the folder it was opened in, wherever that folder's name leads
// by the time of the move.
TEST_F(TrashMove, ItsFolderSwappedForALinkAfterOpeningChangesNothing) {
  ASSERT_TRUE(testsupport::writeSizedFile(files.sub("sub\\big.bin"), 10));
  ASSERT_TRUE(testsupport::writeSizedFile(files.sub("outside\\big.bin"), 10));
  platform::HeldFile h = held(files.sub("sub\\big.bin"));
  // An open folder stays the same folder when renamed, so the held file is now found under sub.old
  // while the old name leads to outside.
  ASSERT_FALSE(platform::renameReplace(files.sub("sub"), files.sub("sub.old")));
  ASSERT_FALSE(testsupport::makeSymlink(files.sub("outside"), files.sub("sub")));
  ASSERT_FALSE(platform::recycleFile(h));
  EXPECT_FALSE(platform::exists(files.sub("sub.old\\big.bin")));
  EXPECT_TRUE(platform::exists(files.sub("outside\\big.bin")));
  EXPECT_EQ(testsupport::listNames(trash("files")), std::vector<std::string>{"big.bin"});
}

// A name given to another file after opening: that file is put back, and nothing is moved.
TEST_F(TrashMove, ANameGivenToAnotherFileIsPutBack) {
  ASSERT_TRUE(testsupport::writeSizedFile(files.sub("big.bin"), 10));
  platform::HeldFile h = held(files.sub("big.bin"));
  ASSERT_FALSE(platform::renameReplace(files.sub("big.bin"), files.sub("opened.bin")));
  ASSERT_TRUE(testsupport::writeSizedFile(files.sub("big.bin"), 20));
  platform::Error e = platform::recycleFile(h);
  EXPECT_EQ(e.code, platform::Errc::denied) << e.text;
  // The size tells the two files apart: 20 is the newcomer that took the name, 10 the file that
  // was opened, now opened.bin.
  EXPECT_EQ(platform::statPath(files.sub("big.bin"), platform::Follow::no).value().size, 20);
  EXPECT_TRUE(platform::exists(files.sub("opened.bin")));
  EXPECT_TRUE(testsupport::listNames(trash("files")).empty());
  EXPECT_TRUE(testsupport::listNames(trash("info")).empty());
}

}  // namespace
