// The biggest-files heap: the keep rule at the 60th place and the walk order of ties.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "disk/biggest.h"

namespace {

using disk::BigFile;
using disk::FileHeap;

// Asks wants() first and builds the BigFile after a yes, so a file that has no chance costs no
// copy of its path.
void offer(FileHeap& heap, const std::string& path, std::int64_t size) {
  // Cuts just after the last backslash, so "C:\d\f" gives "C:\d\" and "f". With no backslash, npos
  // + 1 wraps to 0 and the whole path is the name.
  const std::size_t cut = path.rfind('\\') + 1;
  if (!heap.wants(size, path.substr(0, cut), path.substr(cut))) return;
  BigFile file;
  file.Path = path;
  file.Name = path.substr(cut);
  file.Size = size;
  heap.push(file);
}

TEST(WalkOrder, ElementByElement) {
  const std::tuple<const char*, const char*, int> cases[] = {
      {"C:\\a\\z", "C:\\b", -1},
      {"C:\\a\\b", "C:\\a b", -1},  // "a" before "a b", though " " is below "\"
      {"C:\\a!\\x", "C:\\a\\x", 1},
      {"C:\\a", "C:\\a\\x", -1},
      {"C:\\a\\x", "C:\\a\\x", 0},
      {"C:\\B", "C:\\a", -1},  // byte order, not letter order
  };
  for (const auto& [a, b, want] : cases) {
    EXPECT_EQ(disk::walkOrder(a, "", b), want) << a << " " << b;
    // Swapping the two paths must flip the sign, as sorting needs.
    EXPECT_EQ(disk::walkOrder(b, "", a), -want) << a << " " << b;
  }
  // A path given as folder and name must compare like the same path in one piece.
  EXPECT_EQ(disk::walkOrder("C:\\a\\", "b", "C:\\a b"), -1);
}

TEST(FileHeap, AtTheSixtiethPlaceAnEqualFileStaysOutAndALargerOneReplacesTheLeast) {
  FileHeap heap;
  // 59 files of 1000 to 1058 bytes and one of 100 fill the heap exactly, with the small one as the
  // least.
  for (int i = 0; i < 59; ++i) offer(heap, "C:\\d\\f" + std::to_string(100 + i), 1000 + i);
  offer(heap, "C:\\d\\least", 100);
  ASSERT_EQ(heap.size(), 60u);
  EXPECT_FALSE(heap.wants(100, "C:\\e\\", "later"));  // met after the one kept
  // Of equal size but earlier in walk order than the least, so it would take its place.
  EXPECT_TRUE(heap.wants(100, "C:\\a\\", "earlier"));
  EXPECT_FALSE(heap.wants(99, "C:\\a\\", "smaller"));
  offer(heap, "C:\\e\\later", 100);
  // One byte more than the least is enough to push it out, though this path comes later in the
  // walk.
  offer(heap, "C:\\e\\bigger", 101);
  auto kept = std::move(heap).take();
  ASSERT_EQ(kept.size(), 60u);
  EXPECT_EQ(kept.front().Size, 1058);
  EXPECT_EQ(kept.back().Path, "C:\\e\\bigger");
  EXPECT_TRUE(std::none_of(kept.begin(), kept.end(), [](const BigFile& f) { return f.Size == 100; }));
}

TEST(FileHeap, TiesGoToTheFilesMetFirstWhateverTheOrderOfferedOrMerged) {
  std::vector<std::string> paths;
  // 100 files spread over the folders a to z and offered at one size, so walk order alone decides
  // which 60 stay.
  for (int i = 0; i < 100; ++i) paths.push_back("C:\\t\\" + std::string(1, static_cast<char>('a' + i % 26)) + "\\" + std::to_string(i));
  std::vector<std::string> want = paths;
  std::sort(want.begin(), want.end(), [](const std::string& a, const std::string& b) { return disk::walkOrder(a, "", b) < 0; });
  want.resize(60);
  // A fixed seed gives the same shuffles on each run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int round = 0; round < 5; ++round) {
    std::shuffle(paths.begin(), paths.end(), random);
    FileHeap a, b;
    // Heap b is offered 34 files and a the other 66, so a is already full and has dropped some
    // when the merge comes.
    for (std::size_t i = 0; i < paths.size(); ++i) offer(i % 3 ? a : b, paths[i], 5);
    a.merge(std::move(b));
    auto kept = std::move(a).take();
    ASSERT_EQ(kept.size(), 60u);
    for (std::size_t i = 0; i < 60; ++i) EXPECT_EQ(kept[i].Path, want[i]) << i;
  }
}

}  // namespace
