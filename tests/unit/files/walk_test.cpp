#include "files/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault.h"
#include "support/fixture.h"

namespace files {
namespace {

using Events = std::vector<std::string>;

// The entry's path below the root, as the folder and the name that the walk gives.
std::string below(const std::string& folder, const std::string& name) {
  return folder.empty() ? name : folder + "\\" + name;
}

// Every callback, in the order the walk makes them.
WalkCallbacks recorder(Events& events) {
  WalkCallbacks c;
  c.folderEntered = [&](const platform::Dir&, const std::string& folder, const std::string& name,
                        const platform::FileInfo&) { events.push_back("enter " + below(folder, name)); };
  c.file = [&](const platform::Dir&, const std::string& folder, const std::string& name,
               const platform::FileInfo& info) {
    events.push_back("file " + below(folder, name) + " " + std::to_string(info.size));
  };
  c.folderLeft = [&](const platform::Dir&, const std::string& folder, const std::string& name,
                     const platform::FileInfo&) { events.push_back("left " + below(folder, name)); };
  c.failure = [&](const platform::Dir&, const std::string& folder, const std::string& name, const platform::Error& e) {
    events.push_back("failure " + below(folder, name) + (e.code == platform::Errc::denied ? " denied" : " other"));
  };
  return c;
}

class Walk : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testsupport::writeFile(tmp.sub("a.txt"), "1"));
    ASSERT_TRUE(testsupport::writeFile(tmp.sub("b\\c.txt"), "22"));
    ASSERT_TRUE(testsupport::makeDir(tmp.sub("b\\d")));
    ASSERT_TRUE(testsupport::writeFile(tmp.sub("e.txt"), "333"));
  }
  testsupport::TempDir tmp;
};

TEST_F(Walk, FoldersComeBeforeTheirContentsAndAreLeftAfterThem) {
  (void)testsupport::makeDirLink(tmp.sub("b"), tmp.sub("link"));  // passed over when it can be made
  Events events;
  EXPECT_FALSE(walk(tmp.path(), recorder(events)));
  EXPECT_EQ(events,
            (Events{"file a.txt 1", "enter b", "file b\\c.txt 2", "enter b\\d", "left b\\d", "left b", "file e.txt 3"}));
}

TEST_F(Walk, AFolderThatCannotBeOpenedIsReportedAndSkipped) {
  testsupport::ScopedFault fault([](platform::fault::Op op, std::string_view name) {
    return op == platform::fault::Op::openDir && name == "b" ? platform::makeError(platform::Errc::denied, "no")
                                                              : platform::Error{};
  });
  Events events;
  EXPECT_FALSE(walk(tmp.path(), recorder(events)));
  EXPECT_EQ(events, (Events{"file a.txt 1", "failure b denied", "left b", "file e.txt 3"}));
}

TEST_F(Walk, OnlyARealFolderIsWalkedAsTheRoot) {
  std::vector<std::pair<std::string, platform::Errc>> cases = {
      {tmp.sub("e.txt"), platform::Errc::notDir},
      {tmp.sub("missing"), platform::Errc::notFound},
      {tmp.sub("e.txt\\below"), platform::Errc::notFound},  // a file above it
  };
  // Links where this system lets the test make them.
  if (!testsupport::makeDirLink(tmp.sub("b"), tmp.sub("link")))
    cases.emplace_back(tmp.sub("link"), platform::Errc::notDir);
  if (!testsupport::makeSymlink(tmp.sub("e.txt"), tmp.sub("file-link")))
    cases.emplace_back(tmp.sub("file-link"), platform::Errc::notDir);
  for (const auto& [root, code] : cases) {
    Events events;
    EXPECT_EQ(walk(root, recorder(events)).code, code) << root;
    EXPECT_EQ(events, Events{}) << root;
  }
  EXPECT_FALSE(walk(tmp.path(), WalkCallbacks{})) << "no callbacks at all";
}

TEST_F(Walk, ARootThatCannotBeListedSaysWhy) {
  for (platform::Errc code : {platform::Errc::denied, platform::Errc::other}) {
    int listings = 0;
    testsupport::ScopedFault fault([&](platform::fault::Op op, std::string_view) {
      return op == platform::fault::Op::listDir && listings++ == 0 ? platform::makeError(code, "no")
                                                                   : platform::Error{};
    });
    Events events;
    EXPECT_EQ(walk(tmp.path(), recorder(events)).code, code);
    EXPECT_EQ(events, Events{});
  }
}

}  // namespace
}  // namespace files
