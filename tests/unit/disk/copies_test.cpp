// Recycling the copies of a search for duplicates: a protected copy stays and is the copy
// kept, two requests at once never take the last copy of a group between them, and the
// next search's copies replace the last one's.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "disk/copies.h"
#include "platform/fs.h"
#include "platform/native_path.h"
#include "support/barrier.h"
#include "support/fixture.h"
#include "support/progress.h"
#include "unit/disk/protection.h"

namespace {

using disk::RecycledCopies;
using disk::test::protectionNow;
using testsupport::writeFile;

class Copies : public testing::Test {
 protected:
  static void search(const std::string& root) {
    testsupport::Counters counters;
    auto found = disk::findDuplicates(root, 1, counters.sink(), 2);
    ASSERT_TRUE(found);
    disk::replaceCopies(std::move(*found), protectionNow());
  }
  static RecycledCopies recycle(const std::vector<std::string>& paths) {
    return disk::recycleCopies(paths, protectionNow());
  }

  testsupport::TempDir t, data;
  // The host's Recycle Bin is the trash in the data folder; Wine keeps its own.
  testsupport::ScopedEnv xdg{"XDG_DATA_HOME", platform::nativePath(data.path())};
};

TEST_F(Copies, AProtectedCopyStaysAndIsTheCopyKept) {
  testsupport::ScopedEnv programData("ProgramData", t.sub("sys"));
  const std::string system = t.sub("sys\\a.bin"), b = t.sub("b.bin"), c = t.sub("c.bin");
  for (const std::string& p : {system, b, c}) ASSERT_TRUE(writeFile(p, "the same"));
  search(t.path());
  EXPECT_EQ(disk::protectedCopies(), std::vector<std::string>{system});

  RecycledCopies r = recycle({system});
  EXPECT_EQ(r.refusal, RecycledCopies::Refusal::none);
  EXPECT_TRUE(r.Recycled.empty());
  ASSERT_EQ(r.Refused.size(), 1u);
  EXPECT_EQ(r.Refused[0].Path, system);
  EXPECT_EQ(r.Refused[0].Error, "Vantle won't remove that file.");
  EXPECT_TRUE(platform::exists(system));

  r = recycle({b, c});
  EXPECT_EQ(r.Recycled, (std::vector<std::string>{b, c}));
  EXPECT_TRUE(r.Refused.empty());
  EXPECT_TRUE(platform::exists(system));
  EXPECT_FALSE(platform::exists(b) || platform::exists(c));
}

// Each request alone leaves every group a copy; together they would not, unless the
// copies one of them takes count as gone for the other while it works.
TEST_F(Copies, TwoRequestsAtOnceLeaveEveryGroupACopy) {
  constexpr int groups = 8;
  for (int round = 0; round < 5; ++round) {
    const std::string root = t.sub("r" + std::to_string(round));
    std::vector<std::string> firsts, seconds;
    for (int g = 0; g < groups; ++g) {
      const std::string folder = root + "\\g" + std::to_string(g);
      firsts.push_back(folder + "\\1.bin");
      seconds.push_back(folder + "\\2.bin");
      for (const std::string& p : {firsts.back(), seconds.back()})
        ASSERT_TRUE(writeFile(p, "group " + std::to_string(g)));
    }
    search(root);
    testsupport::Barrier go(2);
    RecycledCopies a, b;
    std::thread first([&] {
      go.arrive_and_wait();
      a = recycle(firsts);
    });
    std::thread second([&] {
      go.arrive_and_wait();
      b = recycle(seconds);
    });
    first.join();
    second.join();
    for (int g = 0; g < groups; ++g)
      EXPECT_NE(platform::exists(firsts[g]), platform::exists(seconds[g])) << "round " << round << ", group " << g;
    EXPECT_EQ(a.Recycled.size() + b.Recycled.size(), std::size_t{groups}) << "round " << round;
  }
}

TEST_F(Copies, TheNextSearchReplacesTheCopies) {
  const std::string a = t.sub("one\\a.bin"), b = t.sub("one\\b.bin");
  for (const std::string& p : {a, b, t.sub("two\\c.bin"), t.sub("two\\d.bin")}) ASSERT_TRUE(writeFile(p, "same"));
  search(t.sub("one"));
  search(t.sub("two"));
  EXPECT_EQ(recycle({a}).refusal, RecycledCopies::Refusal::unknown);
  EXPECT_TRUE(platform::exists(a));
  EXPECT_EQ(recycle({t.sub("two\\c.bin")}).Recycled, std::vector<std::string>{t.sub("two\\c.bin")});
}

}  // namespace
