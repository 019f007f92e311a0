#include "files/walk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fault.h"
#include "support/fixture.h"

namespace files {
namespace {

using Events = std::vector<std::string>;

// Every callback, in the order the walk makes them.
WalkCallbacks recorder(Events& events) {
  WalkCallbacks c;
  c.folderEntered = [&](const platform::Dir&, const std::string& name, const platform::FileInfo&) {
    events.push_back("enter " + name);
  };
  c.file = [&](const platform::Dir&, const std::string& name, const platform::FileInfo& info) {
    events.push_back("file " + name + " " + std::to_string(info.size));
  };
  c.folderLeft = [&](const platform::Dir&, const std::string& name, const platform::FileInfo&) {
    events.push_back("left " + name);
  };
  c.failure = [&](const platform::Dir&, const std::string& name, const platform::Error& e) {
    events.push_back("failure " + name + (e.code == platform::Errc::denied ? " denied" : " other"));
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
  EXPECT_EQ(events, (Events{"file a.txt 1", "enter b", "file c.txt 2", "enter d", "left d", "left b", "file e.txt 3"}));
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

TEST_F(Walk, TheRootItself) {
  Events events;
  EXPECT_FALSE(walk(tmp.sub("e.txt"), recorder(events)));
  EXPECT_EQ(events, Events{"file e.txt 3"}) << "a file root is that one file";
  events.clear();
  EXPECT_EQ(walk(tmp.sub("missing"), recorder(events)).code, platform::Errc::notFound);
  EXPECT_TRUE(events.empty());
  EXPECT_FALSE(walk(tmp.path(), WalkCallbacks{})) << "no callbacks at all";
}

}  // namespace
}  // namespace files
