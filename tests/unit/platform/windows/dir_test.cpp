// What only Windows has: entry kinds from reparse points and attributes, files locked
// against deletion, the read-only attribute, and names that must stay one element.
#include <windows.h>

#include <gtest/gtest.h>

#include <map>

#include "platform/fs.h"
#include "platform/windows/handle.h"
#include "platform/windows/wide.h"
#include "support/fixture.h"
#include "support/windows/wine.h"

namespace {

using platform::Errc;
using platform::Kind;
using platform::win::Handle;
using testsupport::TempDir;

std::wstring wide(const std::string& s) { return platform::win::toWide(s); }

// Each test starts with a 5-byte file.txt and a folder holding inner.txt, and works through root,
// an open handle on the temporary folder. Most calls name an entry relative to that handle rather
// than by a full path.
class WinDir : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::writeFile(tmp.sub("file.txt"), "12345"));
    ASSERT_TRUE(testsupport::writeFile(tmp.sub("folder\\inner.txt"), "inner"));
    auto dir = platform::openDir(tmp.path(), platform::Follow::no);
    ASSERT_TRUE(dir.ok()) << dir.error.text;
    root = std::move(dir.value());
  }

  // Reads the folder afresh on each call, so it shows changes made since the last one. Looking up
  // a name that is not in the map yields a default FileInfo, which is why tests check the size or
  // a distinctive kind.
  std::map<std::string, platform::FileInfo> list() {
    std::vector<platform::DirEntry> entries;
    EXPECT_FALSE(platform::listDir(root, entries));
    std::map<std::string, platform::FileInfo> byName;
    for (auto& e : entries) byName[e.name] = e.info;
    return byName;
  }

  // Opens the file the way another program holding it open would.
  Handle hold(const std::string& name, DWORD share) {
    // The share flags state what others may do while this handle is open. Leaving out
    // FILE_SHARE_DELETE is what makes a deletion fail.
    Handle h = platform::win::own(
        CreateFileW(wide(tmp.sub(name)).c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_TRUE(h.valid()) << name;
    return h;
  }

  TempDir tmp;
  // Declared after tmp and so destroyed before it: the folder is no longer held open when the
  // temporary tree goes.
  platform::Dir root;
};

TEST_F(WinDir, ListsKindsSizesAndOfflineData) {
  ASSERT_TRUE(SetFileAttributesW(wide(tmp.sub("file.txt")).c_str(), FILE_ATTRIBUTE_OFFLINE));
  auto entries = list();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries["file.txt"].kind, Kind::file);
  EXPECT_EQ(entries["file.txt"].size, 5);
  EXPECT_EQ(entries["folder"].kind, Kind::folder);
  EXPECT_TRUE(entries["folder"].isDir);
  EXPECT_FALSE(entries["folder"].offline);
  // Setting the attribute can succeed without being kept, so it is read back before the listing is
  // expected to report it.
  if (!(GetFileAttributesW(wide(tmp.sub("file.txt")).c_str()) & FILE_ATTRIBUTE_OFFLINE))
    GTEST_SKIP() << "this file system keeps no offline attribute (Wine keeps only a few)";
  EXPECT_TRUE(entries["file.txt"].offline);
}

TEST_F(WinDir, ListsFoldersLargerThanOneBufferInFull) {
  // Each name has 151 to 153 characters, so 400 of them take about 120,000 bytes in UTF-16.
  const std::string pad(150, 'n');  // long names: a few hundred fill more than one read
  for (int i = 0; i < 400; ++i)
    ASSERT_TRUE(testsupport::writeFile(tmp.sub("many\\" + pad + std::to_string(i)), ""));
  auto many = platform::openDirAt(root, "many");
  ASSERT_TRUE(many.ok()) << many.error.text;
  std::vector<platform::DirEntry> entries;
  ASSERT_FALSE(platform::listDir(many.value(), entries));
  // Counting per name tells two mistakes apart at the seam between reads: a repeated entry would
  // make entries longer than seen, and a lost one would leave both short.
  std::map<std::string, int> seen;
  for (const auto& e : entries) ++seen[e.name];
  EXPECT_EQ(entries.size(), 400u);
  EXPECT_EQ(seen.size(), 400u);
  EXPECT_EQ(seen.count(pad + "399"), 1u);
}

// A junction must be treated as an entry of its own. Opening it or removing it as a folder is
// refused with notDir, while removeFileAt takes away the link and leaves its target as it was.
TEST_F(WinDir, AJunctionIsListedAsALinkAndNeverOpenedOrEmptied) {
  TempDir outside;
  ASSERT_TRUE(testsupport::writeFile(outside.sub("keep.txt"), "keep"));
  if (auto e = testsupport::makeDirLink(outside.path(), tmp.sub("junction")))
    GTEST_SKIP() << "no junction can be made here: " << e.text;
  EXPECT_EQ(list()["junction"].kind, Kind::link);
  EXPECT_FALSE(list()["junction"].isDir);
  EXPECT_EQ(platform::openDirAt(root, "junction").error.code, Errc::notDir);
  EXPECT_EQ(platform::removeDirAt(root, "junction").code, Errc::notDir);
  EXPECT_FALSE(platform::removeFileAt(root, "junction"));  // the junction itself goes
  // The target still holds its file, so removing the link did not reach through it.
  EXPECT_EQ(testsupport::listNames(outside.path()), (std::vector<std::string>{"keep.txt"}));
}

// Operations must follow the open handle, not the path it was opened by. The folder is renamed and
// something else put under its old name; the deletion must then hit moved\inner.txt and not the
// file now found at folder\inner.txt.
TEST_F(WinDir, AFolderSwappedAfterItWasOpenedIsStillTheFolder) {
  TempDir outside;
  ASSERT_TRUE(testsupport::writeFile(outside.sub("inner.txt"), "outside"));
  auto folder = platform::openDirAt(root, "folder");
  ASSERT_TRUE(folder.ok()) << folder.error.text;
  // The move has to succeed while the folder is open, so the handle must not block renaming.
  ASSERT_TRUE(MoveFileW(wide(tmp.sub("folder")).c_str(), wide(tmp.sub("moved")).c_str()));
  // In its place a junction to the outside or, where none can be made, a look-alike.
  std::string decoy = outside.path();
  // An error here means that no junction could be made. An ordinary folder with its own inner.txt
  // then takes the old name, so the check below works either way.
  if (testsupport::makeDirLink(outside.path(), tmp.sub("folder"))) {
    decoy = tmp.sub("folder");
    ASSERT_TRUE(testsupport::writeFile(tmp.sub("folder\\inner.txt"), "decoy"));
  }
  platform::Error removed = platform::removeFileAt(folder.value(), "inner.txt");
  // Both kinds of decoy hold exactly one inner.txt, and it must survive on every system. These
  // checks therefore come before the Wine skip.
  EXPECT_EQ(testsupport::listNames(decoy), (std::vector<std::string>{"inner.txt"}));
  EXPECT_EQ(platform::readFile(outside.sub("inner.txt")).value(), "outside");
  if (testsupport::underWine())
    GTEST_SKIP() << "Wine deletes by the name a file was opened under; after the rename it deletes nothing";
  EXPECT_FALSE(removed) << removed.text;
  EXPECT_EQ(testsupport::listNames(tmp.sub("moved")), std::vector<std::string>{});
}

TEST_F(WinDir, AFileOpenWithoutDeleteSharingIsBusyUntilClosed) {
  {
    // Without delete sharing, Windows refuses any open that asks for delete access, and this must
    // surface as busy rather than denied.
    Handle locked = hold("file.txt", FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(platform::removeFileAt(root, "file.txt").code, Errc::busy);
    EXPECT_TRUE(platform::exists(tmp.sub("file.txt")));
    auto info = platform::statPath(tmp.sub("file.txt"), platform::Follow::no);  // still seen
    EXPECT_TRUE(info.ok()) << info.error.text;
  }
  {
    // With delete sharing the removal is accepted although the file is open. The name may linger
    // until the last handle closes, so its absence is checked only after this block.
    Handle shared = hold("file.txt", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
    EXPECT_FALSE(platform::removeFileAt(root, "file.txt"));
  }
  EXPECT_FALSE(platform::exists(tmp.sub("file.txt")));
}

// Covers three situations in turn: a read-only file that is in use, one whose deletion is refused
// on a second attempt, and one that nothing hinders. Whenever the file stays, it must still be
// read-only.
TEST_F(WinDir, AReadOnlyFileIsDeletedOrKeepsItsAttribute) {
  ASSERT_TRUE(testsupport::makeReadOnly(tmp.sub("file.txt")));
  const std::wstring file = wide(tmp.sub("file.txt"));
  auto readOnly = [&] { return (GetFileAttributesW(file.c_str()) & FILE_ATTRIBUTE_READONLY) != 0; };
  {
    Handle locked = hold("file.txt", FILE_SHARE_READ | FILE_SHARE_WRITE);
    EXPECT_EQ(platform::removeFileAt(root, "file.txt").code, Errc::busy);
    EXPECT_TRUE(readOnly()) << "in use: the attribute has nothing to do with it";
  }
  {
    int attempts = 0;
    testsupport::ScopedFault fault([&](platform::fault::Op op, std::string_view name) {
      // The count rises only for removals of file.txt, as the earlier conditions short-circuit.
      // The first attempt sees 0 and passes, the second sees 1 and is refused.
      bool refused = op == platform::fault::Op::removeFile && name == "file.txt" && attempts++ > 0;
      return refused ? platform::makeError(Errc::busy, "held") : platform::Error{};
    });
    platform::Error e = platform::removeFileAt(root, "file.txt");
    // One attempt means the system deleted the read-only file directly. The file is then made
    // again, so that the final removal finds the same state on both branches.
    if (attempts == 1) {
      EXPECT_FALSE(e) << "deleted as it is, where the system can: " << e.text;
      ASSERT_TRUE(testsupport::writeFile(tmp.sub("file.txt"), "again"));
      ASSERT_TRUE(testsupport::makeReadOnly(tmp.sub("file.txt")));
    } else {
      // Without that (Wine), a second attempt with the attribute cleared, here refused.
      EXPECT_EQ(attempts, 2);
      EXPECT_EQ(e.code, Errc::busy);
      // Asked before readOnly(), because GetFileAttributesW returns all bits set for a missing
      // file and the attribute would seem present.
      EXPECT_TRUE(platform::exists(tmp.sub("file.txt")));
      EXPECT_TRUE(readOnly()) << "the attribute is set again";
    }
  }
  // The fault has gone out of scope, so this removal runs unhindered and must get past the
  // attribute.
  EXPECT_FALSE(platform::removeFileAt(root, "file.txt"));
  EXPECT_FALSE(platform::exists(tmp.sub("file.txt")));
}

TEST_F(WinDir, EachCallActsOnOneEntryOfItsFolderOnly) {
  // Empty and dot names, both separators, a climb to the parent and a stream suffix: each would
  // reach something other than one direct child of root, so all three calls must refuse it.
  for (const char* name : {"", ".", "..", "folder\\inner.txt", "folder/inner.txt", "..\\x", "file.txt:stream"}) {
    EXPECT_NE(platform::openDirAt(root, name).error.code, Errc::ok) << name;
    EXPECT_NE(platform::removeFileAt(root, name).code, Errc::ok) << name;
    EXPECT_NE(platform::removeDirAt(root, name).code, Errc::ok) << name;
  }
  // The length 10 covers the 8 characters of file.txt, the zero and the x. Cut at the zero, the
  // name would match the real file and delete it.
  EXPECT_NE(platform::removeFileAt(root, std::string("file.txt\0x", 10)).code, Errc::ok);
  EXPECT_NE(platform::removeFileAt(root, "folder").code, Errc::ok) << "a real folder is no file";
  EXPECT_EQ(platform::removeDirAt(root, "file.txt").code, Errc::notDir);
  // After all the refusals both entries are still there, so none of the calls had an effect before
  // it failed.
  EXPECT_EQ(testsupport::listNames(tmp.path()), (std::vector<std::string>{"file.txt", "folder"}));
  EXPECT_EQ(testsupport::listNames(tmp.sub("folder")), (std::vector<std::string>{"inner.txt"}));
}

TEST_F(WinDir, NamesMatchWithoutRegardToLetterCase) {
  auto folder = platform::openDirAt(root, "FOLDER");
  ASSERT_TRUE(folder.ok()) << folder.error.text;
  EXPECT_FALSE(platform::removeFileAt(folder.value(), "Inner.TXT"));
}

TEST(WinDirPaths, DeepTreesBeyondMaxPathWork) {
  TempDir tmp;
  // Each round adds 41 characters until the path has at least 400, well beyond the classic limit
  // of 260, while each single element stays short enough for the file system.
  std::string deep = tmp.path();
  while (deep.size() < 400) deep += "\\" + std::string(40, 'd');
  ASSERT_FALSE(platform::makeDirs(deep));
  ASSERT_FALSE(platform::writeFileDurable(deep + "\\f.txt", "deep"));
  EXPECT_EQ(platform::readFile(deep + "\\f.txt").value(), "deep");
  EXPECT_EQ(platform::statPath(deep, platform::Follow::no).value().kind, Kind::folder);
  EXPECT_TRUE(platform::openDir(deep, platform::Follow::no).ok());
}

}  // namespace
