// A folder inside a target swapped for a link to an outside folder while cleans run.
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "cleaner/engine.h"
#include "cleaner/keep.h"
#include "platform/host/drive_map.h"
#include "support/progress.h"
#include "unit/cleaner/profile.h"

namespace cleaner {

using namespace cleaner::test;

namespace {

// Returns void because the ASSERT macros leave the function with a plain return. They all come
// before the thread starts: a return past a running thread would destroy it unjoined and end the
// process.
void raceCleans(unsigned threads) {
  Profile p;
  testsupport::TempDir outside;
  std::vector<std::string> kept;
  for (int i = 0; i < 50; ++i) {
    std::string name = "old" + std::to_string(i);
    // Each name is planted both at the top of the outside folder and one level down, 48 hours old,
    // so age would not spare them if a clean walked through the link.
    ASSERT_TRUE(oldFile(outside.sub("sub\\" + name), 10, 48h));
    ASSERT_TRUE(oldFile(outside.sub(name), 10, 48h));
    kept.push_back(name);
  }
  kept.push_back("sub");
  // Sorted as text, old10 comes before old2, so the order of the loop would not match the listing.
  std::sort(kept.begin(), kept.end());
  // The swapped folder holds young files, so the cleans leave it in place.
  ASSERT_TRUE(oldFile(p.temp("d\\young"), 1, 0ms));
  ASSERT_TRUE(oldFile(p.temp("d\\e\\young"), 1, 0ms));
  p.build();

  const std::string d = platform::host::hostPath(p.temp("d")).value();
  const std::string e = platform::host::hostPath(p.temp("d\\e")).value();
  const std::string away = platform::host::hostPath(p.temp("away")).value();
  const std::string target = platform::host::hostPath(outside.path()).value();
  std::atomic<bool> stop{false};
  std::atomic<int> swaps{0};
  // One turn moves the real folder aside, puts a link in its place, then removes the link and
  // moves the folder back. The folder returns even when the link could not be made, so d and d\e
  // are both reachable again when the next turn picks the other one.
  std::thread swapper([&] {
    bool outer = true;
    while (!stop) {
      const std::string& folder = outer ? d : e;
      if (rename(folder.c_str(), away.c_str()) == 0) {
        if (symlink(target.c_str(), folder.c_str()) == 0) {
          std::this_thread::yield();
          unlink(folder.c_str());
        }
        rename(away.c_str(), folder.c_str());
        ++swaps;
      }
      outer = !outer;
    }
  });
  const Target& temp = *p.find("user-temp");
  for (int i = 0; i < 400; ++i) {
    testsupport::Counters counters;
    processTarget(temp, Mode::clean, {}, Keeper(), nullptr, counters.sink(), {threads});
    // Old files planted next to the swapped folders keep the cleans busy.
    oldFile(p.temp("bait" + std::to_string(i % 5)), 1, 48h);
  }
  // The swapper sees the flag only between turns, so after the join no swap is half done and the
  // listings below see the real folders.
  stop = true;
  swapper.join();
  // Without a single swap the checks that follow would pass without having tested the race.
  EXPECT_GT(swaps.load(), 0);
  EXPECT_EQ(testsupport::listNames(outside.path()), kept);
  EXPECT_EQ(testsupport::listNames(outside.sub("sub")).size(), 50u);
  EXPECT_EQ(testsupport::listNames(p.temp("d")), (std::vector<std::string>{"e", "young"}));
}

}  // namespace

TEST(LinkRace, NothingOutsideTheTargetIsEverDeleted) {
  for (unsigned threads : {1u, 8u}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    raceCleans(threads);
  }
}

}  // namespace cleaner
