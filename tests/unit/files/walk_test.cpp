/*
 * Runs walk() and walkParallel() over small temporary trees and turns their callbacks into lines
 * of text that can be compared. The serial tests compare exact lists; the parallel ones sort the
 * lists first and check separately that folders enclose their contents. Injected faults refuse to
 * open or list a folder, so no real permissions are needed. A root that fails comes back as the
 * returned error with no callback, while a failing sub-folder goes to the failure callback and the
 * walk itself still succeeds.
 */
#include "files/walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "platform/fault.h"
#include "support/fixture.h"

namespace files {
namespace {

using Events = std::vector<std::string>;

// The entry's path below the root, as the folder and the name that the walk gives.
std::string below(const std::string& folder, const std::string& name) {
  // Entries of the root come with an empty folder, so they get no leading backslash.
  return folder.empty() ? name : folder + "\\" + name;
}

// Every callback, in the order the walk makes them.
WalkCallbacks recorder(Events& events) {
  // The callbacks hold a reference to events, so the vector must outlive the walk. Nothing locks
  // it: the parallel walks that use this recorder are expected to make no callback at all.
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
  // The three files have sizes 1, 2 and 3, so an entry reported with another's information shows
  // in the list. b\d stays empty to show that such a folder is entered and left too.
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
  // The exact list also fixes the order of siblings (a.txt, b, e.txt) and has no line for the
  // link.
  EXPECT_EQ(events,
            (Events{"file a.txt 1", "enter b", "file b\\c.txt 2", "enter b\\d", "left b\\d", "left b", "file e.txt 3"}));
}

TEST_F(Walk, AFolderThatCannotBeOpenedIsReportedAndSkipped) {
  // An empty Error lets the operation go on, so only the opening of b fails.
  testsupport::ScopedFault fault([](platform::fault::Op op, std::string_view name) {
    return op == platform::fault::Op::openDir && name == "b" ? platform::makeError(platform::Errc::denied, "no")
                                                              : platform::Error{};
  });
  Events events;
  EXPECT_FALSE(walk(tmp.path(), recorder(events)));
  // b is never entered, yet it is left: a folderLeft callback cannot count on an earlier
  // folderEntered for the same folder. Nothing below b is reported, and the walk goes on with
  // e.txt.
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
  // An empty error means that the link was made; only then is there a case to add.
  if (!testsupport::makeSymlink(tmp.sub("e.txt"), tmp.sub("file-link")))
    cases.emplace_back(tmp.sub("file-link"), platform::Errc::notDir);
  for (const auto& [root, code] : cases) {
    // One thread and eight must refuse the root with the same code.
    for (unsigned threads : {1u, 8u}) {
      Events events;
      EXPECT_EQ(walkParallel(root, recorder(events), threads).code, code) << root << ", " << threads;
      EXPECT_EQ(events, Events{}) << root << ", " << threads;
    }
  }
  // Callbacks that are not set must be passed over, not called.
  EXPECT_FALSE(walk(tmp.path(), WalkCallbacks{})) << "no callbacks at all";
  EXPECT_FALSE(walkParallel(tmp.path(), WalkCallbacks{}, 8)) << "no callbacks at all";
}

TEST_F(Walk, ARootThatCannotBeListedSaysWhy) {
  for (platform::Errc code : {platform::Errc::denied, platform::Errc::other}) {
    int listings = 0;
    // Only the first listing fails, and that is the root's. The count starts again for each code,
    // because each round walks the tree anew.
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

namespace files {
namespace {

// Every callback of a walk on any number of threads, in the order they were made.
struct Recorder {
  // Guards events while the walk's threads add to it. The tests read the list without the lock,
  // which is fine only once the walk has returned.
  std::mutex mu;
  Events events;

  // Takes the lock itself, so no caller may hold it: std::mutex cannot be locked twice by one
  // thread.
  void add(std::string event) {
    std::lock_guard lock(mu);
    events.push_back(std::move(event));
  }
  // The folder a walk gives with an entry: the path that its name spells, "a.b.f3" in a\a.b.
  void at(const std::string& folder, const std::string& name) {
    std::string want;
    // Each dot ends the name of one folder above the entry. A name without dots leaves want empty,
    // which is the root.
    for (auto dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1))
      want += (want.empty() ? "" : "\\") + name.substr(0, dot);
    // A mismatch becomes an event of its own, so it can show when the lists are compared.
    if (folder != want) add("wrong folder " + folder + " for " + name);
  }
  // The callbacks hold this, so the Recorder must stay in place until the walk is over.
  WalkCallbacks callbacks() {
    WalkCallbacks c;
    c.folderEntered = [this](const platform::Dir&, const std::string& folder, const std::string& name,
                             const platform::FileInfo&) {
      at(folder, name);
      add("enter " + name);
    };
    c.file = [this](const platform::Dir&, const std::string& folder, const std::string& name,
                    const platform::FileInfo& info) {
      at(folder, name);
      add("file " + name + " " + std::to_string(info.size));
    };
    c.folderLeft = [this](const platform::Dir&, const std::string& folder, const std::string& name,
                          const platform::FileInfo&) {
      at(folder, name);
      add("left " + name);
    };
    c.failure = [this](const platform::Dir&, const std::string& folder, const std::string& name,
                       const platform::Error& e) {
      at(folder, name);
      add("failure " + name + (e.code == platform::Errc::denied ? " denied" : " other"));
    };
    return c;
  }
};

// Names spell their place: "a.b" is the folder b in a, "a.b.f3" a file in it.
std::string nameOf(const std::string& event) {
  // In "file a.b 1" the name runs from 5 to the space at 8. "enter w" has no second space; the
  // count is then huge and substr stops at the end. This works because the names contain no
  // spaces.
  const auto start = event.find(' ') + 1;
  return event.substr(start, event.find(' ', start) - start);
}

// Each event comes after its folders were entered and before they were left.
void expectNested(const Events& events) {
  // Places in the list stand for time, so this needs the events as recorded, before any sorting.
  std::map<std::string, std::size_t> entered, left;
  for (std::size_t i = 0; i < events.size(); ++i) {
    if (events[i].starts_with("enter ")) entered[nameOf(events[i])] = i;
    if (events[i].starts_with("left ")) left[nameOf(events[i])] = i;
  }
  for (std::size_t i = 0; i < events.size(); ++i) {
    const std::string name = nameOf(events[i]);
    for (auto dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1)) {
      const std::string folder = name.substr(0, dot);
      // at() throws when a folder has no such event, so contents reported below a folder that was
      // never entered or left fail the test as well.
      EXPECT_LT(entered.at(folder), i) << events[i];
      EXPECT_GT(left.at(folder), i) << events[i];
    }
  }
}

class WalkParallel : public testing::Test {
 protected:
  // A deep chain, a wide folder, a folder of more files than one thread takes at once,
  // empty folders and a link.
  void SetUp() override {
    std::string deep = "a";
    // Each round puts one file into the current folder and then goes one level down: 12 files,
    // from a\a.f on, and a last folder that is made empty below.
    for (int i = 0; i < 12; ++i) {
      ASSERT_TRUE(testsupport::writeFile(tmp.sub(dotted(deep) + "\\" + deep + ".f"), "1"));
      deep += ".d" + std::to_string(i);
    }
    ASSERT_TRUE(testsupport::makeDir(tmp.sub(dotted(deep))));
    // 16 folders with two files each, one empty and one of a single byte: 32 files.
    for (int i = 0; i < 16; ++i)
      for (int j = 0; j < 2; ++j)
        ASSERT_TRUE(testsupport::writeFile(tmp.sub("w\\w.s" + std::to_string(i) + "\\w.s" + std::to_string(i) + ".f" +
                                                   std::to_string(j)),
                                           std::string(j, 'x')));
    for (int i = 0; i < 300; ++i) ASSERT_TRUE(testsupport::writeFile(tmp.sub("many\\many.f" + std::to_string(i)), "22"));
    ASSERT_TRUE(testsupport::makeDir(tmp.sub("empty")));
    ASSERT_TRUE(testsupport::writeFile(tmp.sub("top"), "333"));
    (void)testsupport::makeDirLink(tmp.sub("w"), tmp.sub("link"));  // passed over when it can be made
  }

  // "a.d0.d1" as the path a\a.d0\a.d0.d1.
  static std::string dotted(const std::string& name) {
    std::string path;
    for (auto dot = name.find('.'); dot != std::string::npos; dot = name.find('.', dot + 1))
      path += name.substr(0, dot) + "\\";
    // The last element has no dot after it, so the loop leaves it out.
    return path + name;
  }

  testsupport::TempDir tmp;
};

TEST_F(WalkParallel, GivesWhatTheWalkGivesWithEveryFolderLeftAfterItsContents) {
  using platform::fault::Op;
  struct Case {
    const char* what;
    // The first case names an operation that a walk does not perform, so its fault never strikes.
    Op op;
    std::string name;  // of the folder that fails; for a listing, its place in the order of listings
  } cases[] = {
      {"no failure", Op::removeFile, ""},
      {"a folder that cannot be opened", Op::openDir, "a.d0.d1"},
      {"a wide folder's sub-folder that cannot be opened", Op::openDir, "w.s7"},
  };
  for (const Case& c : cases) {
    // Several threads may ask at once; the function only reads c, so it needs no lock. It goes by
    // name because the order of openings differs between runs.
    testsupport::ScopedFault fault([&](Op op, std::string_view name) {
      return op == c.op && name == c.name ? platform::makeError(platform::Errc::denied, "no") : platform::Error{};
    });
    Recorder one, many;
    EXPECT_FALSE(walk(tmp.path(), one.callbacks())) << c.what;
    EXPECT_FALSE(walkParallel(tmp.path(), many.callbacks(), 8)) << c.what;
    // Must see the order in which the callbacks came; the sorting below works on copies.
    expectNested(many.events);
    Events serial = one.events, parallel = many.events;
    std::sort(serial.begin(), serial.end());
    std::sort(parallel.begin(), parallel.end());
    EXPECT_EQ(parallel, serial) << c.what;
    // Comparing the two walks would miss a file that both lose, so the files are counted too. All
    // are 345; without w.s7 two are missing, 343; without a.d0.d1 only the files in a and a.d0
    // remain of the chain, 335.
    EXPECT_EQ(std::count_if(serial.begin(), serial.end(), [](const std::string& e) { return e.starts_with("file "); }),
              c.name.empty() ? 12 + 32 + 300 + 1 : c.name == "w.s7" ? 12 + 30 + 300 + 1 : 2 + 32 + 300 + 1)
        << c.what;
  }
}

TEST_F(WalkParallel, AFolderThatCannotBeListedKeepsItsContentsAndIsStillLeft) {
  // Every listing fails but the root's: the root's own entries are all there is.
  int listings = 0;
  // The walk's threads share the counter, so it is read and raised under a lock.
  std::mutex mu;
  testsupport::ScopedFault fault([&](platform::fault::Op op, std::string_view) {
    std::lock_guard lock(mu);
    // The count rises only for listings, since && stops at other operations. The root's comes
    // first, as no other folder is known before it.
    return op == platform::fault::Op::listDir && listings++ > 0 ? platform::makeError(platform::Errc::other, "no")
                                                                : platform::Error{};
  });
  Recorder many;
  EXPECT_FALSE(walkParallel(tmp.path(), many.callbacks(), 8));
  std::sort(many.events.begin(), many.events.end());
  // Unlike a folder that cannot be opened, one that cannot be listed has been entered already, so
  // each gives enter, failure and left.
  EXPECT_EQ(many.events, (Events{"enter a", "enter empty", "enter many", "enter w", "failure a other",
                                 "failure empty other", "failure many other", "failure w other", "file top 3",
                                 "left a", "left empty", "left many", "left w"}));
}

}  // namespace
}  // namespace files
