// An elevated clean empties folders where anyone can plant links: nothing outside the
// folder may be reached, even when a folder is swapped for a link during the clean.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/fs.h"
#include "support/fixture.h"
#include "unit/platform/host/modes.h"

namespace {

using hosttest::host;
using hosttest::modeOf;
using platform::Errc;
using testsupport::TempDir;

// Two separate trees: target is the folder being cleaned, outside holds what must survive. root is
// opened on target before anything is swapped, as a clean would have it.
class DirSafety : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::writeFile(outside.sub("secret.txt"), "secret"));
    ASSERT_TRUE(testsupport::writeFile(target.sub("sub\\own.txt"), "own"));
    auto dir = platform::openDir(target.path(), platform::Follow::no);
    ASSERT_TRUE(dir.ok()) << dir.error.text;
    root = std::move(dir.value());
  }

  // A rename keeps the folder itself, so a handle opened earlier still refers to it under its new
  // name "moved". From here on the name "sub" leads to outside.
  void swapSubForLinkToOutside() {
    ASSERT_EQ(rename(host(target.sub("sub")).c_str(), host(target.sub("moved")).c_str()), 0);
    ASSERT_FALSE(testsupport::makeSymlink(outside.path(), target.sub("sub")));
  }

  // Looks at the names and the content, so a removed, added or overwritten file would show.
  void expectOutsideUntouched() {
    EXPECT_EQ(testsupport::listNames(outside.path()), (std::vector<std::string>{"secret.txt"}));
    EXPECT_EQ(platform::readFile(outside.sub("secret.txt")).value(), "secret");
  }

  TempDir outside, target;
  platform::Dir root;
};

// The handle stands for the folder and not for its name. After the swap it still lists own.txt,
// and secret.txt is not found through it although the path sub\secret.txt now leads there.
TEST_F(DirSafety, AFolderSwappedForALinkAfterItWasOpenedIsStillTheFolder) {
  auto sub = platform::openDirAt(root, "sub");
  ASSERT_TRUE(sub.ok()) << sub.error.text;
  swapSubForLinkToOutside();
  std::vector<platform::DirEntry> entries;
  ASSERT_FALSE(platform::listDir(sub.value(), entries));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].name, "own.txt");
  EXPECT_EQ(platform::removeFileAt(sub.value(), "secret.txt").code, Errc::notFound);
  EXPECT_FALSE(platform::removeFileAt(sub.value(), "own.txt"));
  expectOutsideUntouched();
}

// The listing called sub a folder, but that may be out of date when the entry is used. Opening and
// removing must look again at that moment, and both answer notDir for the link.
TEST_F(DirSafety, AFolderSwappedForALinkAfterTheListingIsNotEntered) {
  std::vector<platform::DirEntry> entries;
  ASSERT_FALSE(platform::listDir(root, entries));
  swapSubForLinkToOutside();
  EXPECT_EQ(platform::openDirAt(root, "sub").error.code, Errc::notDir);
  EXPECT_EQ(platform::removeDirAt(root, "sub").code, Errc::notDir);
  EXPECT_FALSE(platform::removeFileAt(root, "sub"));  // the link itself goes
  expectOutsideUntouched();
}

TEST_F(DirSafety, NamesCannotReachThroughAnotherEntry) {
  // Making a file writable before removing it could change the mode through the link even if the
  // removal then failed, so the mode is compared at the end.
  const mode_t secretMode = modeOf(outside.sub("secret.txt"));
  ASSERT_FALSE(testsupport::makeSymlink(outside.path(), target.sub("link")));
  auto sub = platform::openDirAt(root, "sub");
  ASSERT_TRUE(sub.ok());
  // One name that passes through the link, then the parent, the folder itself and no name at all.
  // A name must stand for one entry of the folder, so every call has to fail.
  for (const char* name : {"link/secret.txt", "..", ".", ""}) {
    EXPECT_FALSE(platform::openDirAt(root, name).ok()) << name;
    EXPECT_NE(platform::removeFileAt(root, name).code, Errc::ok) << name;
    EXPECT_NE(platform::removeDirAt(root, name).code, Errc::ok) << name;
  }
  // These would end up inside target again and are still refused: the rule is about the form of
  // the name, not about where it leads.
  EXPECT_FALSE(platform::openDirAt(sub.value(), "..").ok());
  EXPECT_FALSE(platform::openDirAt(sub.value(), "../sub").ok());
  expectOutsideUntouched();
  EXPECT_EQ(modeOf(outside.sub("secret.txt")), secretMode);
}

TEST(HostListing, ReportsDevicesPipesAndSocketsAsSpecial) {
  TempDir tmp;
  // Opening a pipe for reading can block until someone writes to it. The listing has to find the
  // kind without that, and openDirAt has to answer notDir instead of waiting.
  ASSERT_EQ(mkfifo(host(tmp.sub("fifo")).c_str(), 0644), 0);
  // The target does not exist, so a listing that followed links could not report this entry as a
  // link.
  ASSERT_FALSE(testsupport::makeSymlink("C:\\no\\such\\target", tmp.sub("dangling")));
  auto dir = platform::openDir(tmp.path(), platform::Follow::no);
  ASSERT_TRUE(dir.ok());
  std::vector<platform::DirEntry> entries;
  ASSERT_FALSE(platform::listDir(dir.value(), entries));
  ASSERT_EQ(entries.size(), 2u);
  for (const auto& e : entries) {
    EXPECT_EQ(e.info.kind, e.name == "fifo" ? platform::Kind::special : platform::Kind::link) << e.name;
    EXPECT_FALSE(e.info.isDir) << e.name;
  }
  EXPECT_EQ(platform::openDirAt(dir.value(), "fifo").error.code, Errc::notDir);
  EXPECT_FALSE(platform::removeFileAt(dir.value(), "fifo"));
}

TEST(HostListing, ListsALargeFolderCompletely) {
  TempDir tmp;
  const int count = 3000;  // more than one read of the kernel's directory buffer
  // Each name has at least 30 bytes, so the names alone come to more than 90,000 bytes. Closing
  // each file at once keeps the number of open files low.
  for (int i = 0; i < count; ++i) {
    std::string path = host(tmp.sub("file-with-a-rather-long-name-" + std::to_string(i)));
    FILE* f = fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    fclose(f);
  }
  auto names = testsupport::listNames(tmp.path());
  EXPECT_EQ(names.size(), static_cast<size_t>(count));
  // One entry lost and another given twice would still make 3000. adjacent_find sees just equal
  // neighbours, so this relies on listNames returning sorted names.
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());
}

}  // namespace
