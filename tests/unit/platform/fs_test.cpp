/*
 * Exercises the file calls that take a whole path, each test on a temporary folder of its own:
 * write and read, rename, make folders, set times and stat. An Error converts to true when
 * something failed, so ASSERT_FALSE around a call means that it succeeded. The last two tests turn
 * to TempDir itself, because the other tests rely on its cleaning up without touching anything
 * else.
 */
#include <gtest/gtest.h>

#include "platform/fs.h"
#include "support/fixture.h"

namespace {

using platform::Errc;
using platform::Follow;
using platform::Kind;
using testsupport::TempDir;

TEST(Files, WriteAndReadBackExactBytes) {
  TempDir tmp;
  std::string path = tmp.sub("data.bin");
  // The length is given because the text contains a nul, where the plain constructor would stop: 4
  // + 2 + 3 + 1 + 3 + 1 = 14 bytes. The line ending and the 0xFF would show any conversion of
  // text.
  const std::string data("line\r\nnul\0end\xFF", 14);
  // The longer content goes first, so a write that failed to cut the file would leave 1000 bytes
  // instead of 14.
  ASSERT_FALSE(platform::writeFileDurable(path, std::string(1000, 'x')));
  ASSERT_FALSE(platform::writeFileDurable(path, data));  // replaces, shorter
  auto back = platform::readFile(path);
  ASSERT_TRUE(back.ok()) << back.error.text;
  EXPECT_EQ(back.value(), data);
  auto info = platform::statPath(path, Follow::no);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info.value().kind, Kind::file);
  EXPECT_EQ(info.value().size, 14);

  EXPECT_EQ(platform::readFile(tmp.sub("missing")).error.code, Errc::notFound);
  // Writing does not create parent folders; makeDirs is there for that.
  EXPECT_EQ(platform::writeFileDurable(tmp.sub("no\\such\\dir\\f"), "x").code, Errc::notFound);
}

TEST(Files, RenameReplacesTheDestination) {
  TempDir tmp;
  ASSERT_TRUE(testsupport::writeFile(tmp.sub("new"), "new"));
  ASSERT_TRUE(testsupport::writeFile(tmp.sub("old"), "old content"));
  ASSERT_FALSE(platform::renameReplace(tmp.sub("new"), tmp.sub("old")));
  EXPECT_EQ(platform::readFile(tmp.sub("old")).value(), "new");
  EXPECT_FALSE(platform::exists(tmp.sub("new")));
  // The source went with the first rename, so a repeat finds nothing to move.
  EXPECT_EQ(platform::renameReplace(tmp.sub("new"), tmp.sub("old")).code, Errc::notFound);
}

TEST(Files, MakeDirsCreatesParentsAndAcceptsAnExistingFolder) {
  TempDir tmp;
  EXPECT_FALSE(platform::makeDirs(tmp.sub("a\\b\\c")));
  // Repeating the call is a success, so callers need not check for the folder first.
  EXPECT_FALSE(platform::makeDirs(tmp.sub("a\\b\\c")));
  EXPECT_EQ(platform::statPath(tmp.sub("a\\b\\c"), Follow::no).value().kind, Kind::folder);
  ASSERT_TRUE(testsupport::writeFile(tmp.sub("file"), "x"));
  // A file in the way is a failure both as the last name and as a parent.
  EXPECT_TRUE(platform::makeDirs(tmp.sub("file")));
  EXPECT_TRUE(platform::makeDirs(tmp.sub("file\\below")));
}

TEST(Files, SetModTimeIsReadBackToTheMillisecond) {
  TempDir tmp;
  ASSERT_TRUE(testsupport::writeFile(tmp.sub("f"), "x"));
  // One time with odd milliseconds, one of exactly a day (24 * 3600 * 1000) and one an hour ahead
  // of now. Each must come back unchanged, so the comparison has no tolerance.
  for (std::int64_t ms : {std::int64_t{1234567890123}, std::int64_t{86400000}, testsupport::nowMs() + 3600000}) {
    ASSERT_FALSE(platform::setModTime(tmp.sub("f"), ms));
    EXPECT_EQ(platform::statPath(tmp.sub("f"), Follow::no).value().modMs, ms);
  }
  EXPECT_EQ(platform::setModTime(tmp.sub("missing"), 0).code, Errc::notFound);
}

TEST(Files, StatFollowsLinksOnlyWhenAsked) {
  TempDir tmp;
  ASSERT_TRUE(testsupport::makeDir(tmp.sub("dir")));
  if (auto e = testsupport::makeDirLink(tmp.sub("dir"), tmp.sub("link"))) GTEST_SKIP() << "no folder links here: " << e.text;
  EXPECT_EQ(platform::statPath(tmp.sub("link"), Follow::no).value().kind, Kind::link);
  auto followed = platform::statPath(tmp.sub("link"), Follow::yes);
  EXPECT_EQ(followed.value().kind, Kind::folder);
  EXPECT_TRUE(followed.value().isDir);
  EXPECT_TRUE(platform::exists(tmp.sub("link")));
  EXPECT_EQ(platform::statPath(tmp.sub("missing"), Follow::no).error.code, Errc::notFound);
  EXPECT_FALSE(platform::exists(tmp.sub("missing")));
}

// The target "gone" is never made. exists follows the link and finds nothing, while a stat with
// Follow::no looks at the link itself and succeeds.
TEST(Files, ADanglingLinkExistsOnlyAsALink) {
  TempDir tmp;
  if (auto e = testsupport::makeSymlink(tmp.sub("gone"), tmp.sub("dangling"))) GTEST_SKIP() << e.text;
  EXPECT_EQ(platform::statPath(tmp.sub("dangling"), Follow::no).value().kind, Kind::link);
  EXPECT_FALSE(platform::exists(tmp.sub("dangling")));
}

TEST(TempDirFixture, RemovesItsWholeTreeReadOnlyFilesIncluded) {
  // Kept outside the scope, since tmp is gone by the time the path is checked.
  std::string path;
  {
    TempDir tmp;
    path = tmp.path();
    ASSERT_TRUE(testsupport::writeFile(tmp.sub("a\\b\\c.txt"), "c"));
    ASSERT_TRUE(testsupport::makeReadOnly(tmp.sub("a\\b\\c.txt")));
  }
  EXPECT_FALSE(platform::exists(path));
}

// The cleanup has to remove the link as an entry and not walk into it. The folder outside lives
// longer than tmp, so its content can still be checked after the cleanup.
TEST(TempDirFixture, NeverRemovesWhatALinkInsideItPointsTo) {
  TempDir outside;
  ASSERT_TRUE(testsupport::writeFile(outside.sub("keep.txt"), "keep"));
  std::string path;
  {
    TempDir tmp;
    path = tmp.path();
    if (auto e = testsupport::makeDirLink(outside.path(), tmp.sub("out"))) GTEST_SKIP() << "no folder links here: " << e.text;
  }
  EXPECT_FALSE(platform::exists(path));
  EXPECT_EQ(testsupport::listNames(outside.path()), (std::vector<std::string>{"keep.txt"}));
}

}  // namespace
