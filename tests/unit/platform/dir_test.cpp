// The handle-based folder API on a real tree:
//   root\a.txt (5 bytes), root\sub\inner.txt, root\empty (a folder),
// and, where the system can make one, root\link -> root\sub.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "platform/fs.h"
#include "platform/path.h"
#include "support/fixture.h"

namespace {

using platform::Errc;
using platform::Kind;
using testsupport::TempDir;

// Builds the tree afresh for each test and holds root open on it without following links. The link
// is not part of SetUp because making one can fail on some systems; the tests that need it call
// addLink and skip themselves on an error.
class DirApi : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::writeFile(tmp.sub("a.txt"), "12345"));
    // Has to follow the write, which would set the time to now.
    ASSERT_TRUE(testsupport::setModTime(tmp.sub("a.txt"), modMs));
    ASSERT_TRUE(testsupport::writeFile(tmp.sub("sub\\inner.txt"), "inner"));
    ASSERT_TRUE(testsupport::makeDir(tmp.sub("empty")));
    auto dir = platform::openDir(tmp.path(), platform::Follow::no);
    ASSERT_TRUE(dir.ok()) << dir.error.text;
    root = std::move(dir.value());
  }

  platform::Error addLink() { return testsupport::makeDirLink(tmp.sub("sub"), tmp.sub("link")); }

  // Keyed by name, so the tests do not depend on the order of a listing. The map would swallow a
  // name listed twice, hence the comparison of the two sizes.
  std::map<std::string, platform::FileInfo> list(const platform::Dir& dir) {
    std::vector<platform::DirEntry> entries;
    EXPECT_FALSE(platform::listDir(dir, entries));
    std::map<std::string, platform::FileInfo> byName;
    for (auto& e : entries) byName[e.name] = e.info;
    EXPECT_EQ(byName.size(), entries.size()) << "a name listed twice";
    return byName;
  }

  // The 123 milliseconds at the end would be lost if a time were rounded to whole seconds.
  static constexpr std::int64_t modMs = 1700000000123;
  // Declared before root so that it is destroyed after it: the handle is closed before the tree is
  // removed.
  TempDir tmp;
  platform::Dir root;
};

TEST_F(DirApi, ListsEveryEntryWithItsKind) {
  auto entries = list(root);
  // Three is a.txt, sub and empty; the entries "." and ".." must not be among them.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries["a.txt"].kind, Kind::file);
  EXPECT_FALSE(entries["a.txt"].isDir);
  EXPECT_EQ(entries["a.txt"].size, 5);
  EXPECT_EQ(entries["a.txt"].modMs, modMs);
  EXPECT_EQ(entries["sub"].kind, Kind::folder);
  EXPECT_TRUE(entries["sub"].isDir);
  EXPECT_EQ(entries["empty"].kind, Kind::folder);
  // A folder handle can carry a read position. A listing that did not start over would find
  // nothing the second time.
  EXPECT_EQ(list(root).size(), 3u) << "a second listing of the same handle";
}

TEST_F(DirApi, OpensRealFoldersThroughTheirParentOnly) {
  auto sub = platform::openDirAt(root, "sub");
  ASSERT_TRUE(sub.ok()) << sub.error.text;
  auto inner = list(sub.value());
  EXPECT_EQ(inner.size(), 1u);
  EXPECT_EQ(inner["inner.txt"].size, 5);
  auto info = platform::dirInfo(sub.value());
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value().kind, Kind::folder);
  EXPECT_TRUE(info.value().isDir);

  // The two failures stay apart: notDir for something that is there but is no folder, notFound for
  // a name that is not there.
  EXPECT_EQ(platform::openDirAt(root, "a.txt").error.code, Errc::notDir);
  EXPECT_EQ(platform::openDirAt(root, "missing").error.code, Errc::notFound);
}

TEST_F(DirApi, ALinkIsListedAsALinkAndEnteredOnlyWhenAsked) {
  if (auto e = addLink()) GTEST_SKIP() << "no folder links here: " << e.text;
  auto entries = list(root);
  EXPECT_EQ(entries.size(), 4u);
  EXPECT_EQ(entries["link"].kind, Kind::link);
  // Opening through the parent has no Follow argument and refuses the link, just as openDir does
  // with Follow::no. Both say notDir although the link leads to a folder.
  EXPECT_EQ(platform::openDirAt(root, "link").error.code, Errc::notDir);
  EXPECT_EQ(platform::openDir(tmp.sub("link"), platform::Follow::no).error.code, Errc::notDir);
  auto followed = platform::openDir(tmp.sub("link"), platform::Follow::yes);
  ASSERT_TRUE(followed.ok()) << followed.error.text;
  EXPECT_EQ(list(followed.value()).count("inner.txt"), 1u);
  // A link does not count as a folder for removal either; removeFileAt is the call that takes it
  // away.
  EXPECT_NE(platform::removeDirAt(root, "link").code, Errc::ok);
}

TEST_F(DirApi, OpenDirRefusesWhatIsNotAFolder) {
  EXPECT_EQ(platform::openDir(tmp.sub("a.txt"), platform::Follow::no).error.code, Errc::notDir);
  EXPECT_EQ(platform::openDir(tmp.sub("missing"), platform::Follow::no).error.code, Errc::notFound);
  EXPECT_EQ(platform::openDir(tmp.sub("missing"), platform::Follow::yes).error.code, Errc::notFound);
}

TEST_F(DirApi, RemovesFiles) {
  EXPECT_FALSE(platform::removeFileAt(root, "a.txt"));
  // The second removal shows that the first one really took the entry away.
  EXPECT_EQ(platform::removeFileAt(root, "a.txt").code, Errc::notFound);
  EXPECT_EQ(testsupport::listNames(tmp.path()), (std::vector<std::string>{"empty", "sub"}));
}

// A link to a folder is removed as if it were a file. Both listings are needed: one shows the link
// gone, the other that sub kept its content.
TEST_F(DirApi, RemovingALinkLeavesItsTarget) {
  if (auto e = addLink()) GTEST_SKIP() << "no folder links here: " << e.text;
  EXPECT_FALSE(platform::removeFileAt(root, "link"));
  EXPECT_EQ(testsupport::listNames(tmp.path()), (std::vector<std::string>{"a.txt", "empty", "sub"}));
  EXPECT_EQ(testsupport::listNames(tmp.sub("sub")), (std::vector<std::string>{"inner.txt"}));
}

// Removal does not recurse: sub still holds inner.txt and gives notEmpty, so a caller has to empty
// a folder before removing it.
TEST_F(DirApi, RemovesOnlyEmptyRealFolders) {
  EXPECT_EQ(platform::removeDirAt(root, "sub").code, Errc::notEmpty);
  EXPECT_EQ(platform::removeDirAt(root, "missing").code, Errc::notFound);
  EXPECT_FALSE(platform::removeDirAt(root, "empty"));
  EXPECT_EQ(testsupport::listNames(tmp.path()), (std::vector<std::string>{"a.txt", "sub"}));
  EXPECT_EQ(testsupport::listNames(tmp.sub("sub")), (std::vector<std::string>{"inner.txt"}));
}

// Windows refuses to delete a file with the read-only attribute, so removeFileAt has to deal with
// the attribute itself for this to succeed.
TEST_F(DirApi, RemovesAReadOnlyFile) {
  ASSERT_TRUE(testsupport::makeReadOnly(tmp.sub("a.txt")));
  EXPECT_FALSE(platform::removeFileAt(root, "a.txt"));
  EXPECT_EQ(testsupport::listNames(tmp.path()), (std::vector<std::string>{"empty", "sub"}));
}

}  // namespace
