// The search for duplicates on real trees: which files are copies (equal sizes that differ
// only in the middle or the last byte are not), what never counts (empty files, links,
// hard links of one file, files under the minimum size), what cannot be read, and the
// same answer from one thread as from many.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "disk/disk.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "support/fixture.h"

namespace {

using platform::fault::Op;
using testsupport::writeFile;

// One search with what its progress reported. found stays empty when the search gives no answer at
// all, as for a missing root; a root that exists but can't be opened still gives a result.
struct Search {
  std::optional<disk::Duplicates> found;
  std::vector<std::string> phases;
  std::int64_t files = 0, bytes = 0;

  // Dereferences without a check, so a test must assert found before it calls this or json().
  const disk::Duplicates& d() const { return *found; }
  std::string json() const {
    std::string out;
    disk::writeDuplicatesJSON(*found, [&out](std::string_view piece) { out += piece; });
    return out;
  }
};

Search find(const std::string& root, std::int64_t minSize = 1, unsigned threads = 4) {
  Search run;
  std::atomic<std::int64_t> files{0}, bytes{0};
  // The local named files doesn't hide the namespace: a name before :: is looked up only among
  // namespaces, types and templates.
  files::Progress progress{files, bytes, [&](const std::string& p) { run.phases.push_back(p); }};
  run.found = disk::findDuplicates(root, minSize, progress, threads);
  run.files = files;
  run.bytes = bytes;
  return run;
}

// Each group as its size and its paths, relative to the root.
using Groups = std::vector<std::pair<std::int64_t, std::vector<std::string>>>;

Groups groups(const testsupport::TempDir& t, const disk::Duplicates& d) {
  Groups out;
  for (const auto& g : d.Groups) {
    std::vector<std::string> paths;
    for (const auto& f : g.Files) {
      // rfind with start 0 is a test for the prefix. It goes before the substr, which drops the
      // root and one backslash without looking at them.
      EXPECT_EQ(f.Path.rfind(t.path() + "\\", 0), 0u) << f.Path;
      paths.push_back(f.Path.substr(t.path().size() + 1));
    }
    out.emplace_back(g.Size, paths);
  }
  return out;
}

// Content of `size` bytes that depends on `seed` throughout.
std::string content(std::size_t size, unsigned seed) {
  std::string s(size, '\0');
  unsigned x = seed * 2654435761u + 1;
  for (char& c : s) {
    x = x * 1103515245u + 12345u;
    // The top byte is kept because the low bits of this kind of generator repeat after a short
    // period, which would make the content less varied.
    c = static_cast<char>(x >> 24);
  }
  return s;
}

std::string withByte(std::string s, std::size_t at, char c) {
  s[at] = c;
  return s;
}

// Files large enough that their ends leave the middle unread, and small ones read whole
// at the first look, each with look-alikes of the same size that are no copies.
struct Tree {
  std::string big = content(30000, 1);
  std::string mid = content(20000, 2);
  std::string small = content(100, 3);

  void make(const testsupport::TempDir& t) const {
    // ASSERT_TRUE returns from the function it stands in, which is why make() returns void. A
    // failure leaves make() early but doesn't end the test that called it.
    for (const char* p : {"a\\big.bin", "b\\big copy.bin"}) ASSERT_TRUE(writeFile(t.sub(p), big));
    // ~ flips the bits of the byte, so the new value differs from the old one whatever the content
    // is.
    ASSERT_TRUE(writeFile(t.sub("a\\big, last byte.bin"), withByte(big, big.size() - 1, ~big.back())));
    ASSERT_TRUE(writeFile(t.sub("a\\big, first byte.bin"), withByte(big, 0, ~big.front())));
    ASSERT_TRUE(writeFile(t.sub("b\\big, middle.bin"), withByte(big, big.size() / 2, ~big[big.size() / 2])));
    for (const char* p : {"mid1", "c\\mid2", "c\\d\\mid3"}) ASSERT_TRUE(writeFile(t.sub(p), mid));
    ASSERT_TRUE(writeFile(t.sub("c\\other of mid's size"), content(20000, 4)));
    for (const char* p : {"s\\small", "small"}) ASSERT_TRUE(writeFile(t.sub(p), small));
    ASSERT_TRUE(writeFile(t.sub("s\\small, last byte"), withByte(small, 99, ~small.back())));
    for (const char* p : {"empty1", "s\\empty2", "c\\empty3"}) ASSERT_TRUE(writeFile(t.sub(p), ""));
    ASSERT_TRUE(writeFile(t.sub("lone"), content(30001, 5)));
  }
};

TEST(Duplicates, CopiesAreGroupedAndLookAlikesOfTheSameSizeAreNot) {
  testsupport::TempDir t;
  Tree tree;
  tree.make(t);
  // Groups come by waste, largest first: 2 x 20000 for the mid files, then 1 x 30000 for the big
  // ones, then 100 for the small. Paths within a group are sorted.
  const Groups bigAndMid = {{20000, {"c\\d\\mid3", "c\\mid2", "mid1"}}, {30000, {"a\\big.bin", "b\\big copy.bin"}}};
  const Groups withSmall = {bigAndMid[0], bigAndMid[1], {100, {"s\\small", "small"}}};
  // files is the number of files at or above the minimum, matched or not. From 1 byte up there are
  // five of big's size, four of mid's, three of small's and lone, 13 together; a minimum of 101
  // drops the three small ones, and 30000 leaves the five big ones and lone.
  const struct {
    std::int64_t minSize;
    Groups groups;
    std::int64_t files;
  } cases[] = {
      {1, withSmall, 13},    // empty files never count
      {100, withSmall, 13},  // the minimum itself is in
      {101, bigAndMid, 10}, {30000, {bigAndMid[1]}, 6}, {30002, {}, 0},
  };
  for (const auto& c : cases) {
    Search run = find(t.path(), c.minSize);
    ASSERT_TRUE(run.found) << c.minSize;
    EXPECT_EQ(groups(t, run.d()), c.groups) << c.minSize;
    EXPECT_EQ(run.d().Files, c.files) << c.minSize;
    std::int64_t wasted = 0;
    // One file of each group is no waste, so the first case gives 40000 + 30000 + 100 = 70100.
    for (const auto& [size, paths] : c.groups) wasted += size * static_cast<std::int64_t>(paths.size() - 1);
    EXPECT_EQ(run.d().Wasted, wasted) << c.minSize;
    EXPECT_EQ(run.d().Unreadable, 0) << c.minSize;
  }
}

TEST(Duplicates, EqualWasteGoesInPathOrderAndTheDatesAreTheFilesOwn) {
  testsupport::TempDir t;
  // 2 x 3000 and 3 x 1500 waste the same.
  const std::string a = content(3000, 7), b = content(1500, 8);
  for (const char* p : {"y\\a1", "x\\a2"}) ASSERT_TRUE(writeFile(t.sub(p), a));
  for (const char* p : {"x\\b1", "z\\b2", "x\\b3"}) ASSERT_TRUE(writeFile(t.sub(p), b));
  ASSERT_TRUE(testsupport::setModTime(t.sub("x\\a2"), 1700000000123));
  ASSERT_TRUE(testsupport::setModTime(t.sub("y\\a1"), 1600000000456));
  Search run = find(t.path());
  ASSERT_TRUE(run.found);
  // Both groups waste 3000 bytes, 1 x 3000 and 2 x 1500, so the tie falls to the paths: x\a2 comes
  // before x\b1.
  EXPECT_EQ(groups(t, run.d()), (Groups{{3000, {"x\\a2", "y\\a1"}}, {1500, {"x\\b1", "x\\b3", "z\\b2"}}}));
  EXPECT_EQ(run.d().Groups[0].Files[0].Mod, 1700000000123);
  EXPECT_EQ(run.d().Groups[0].Files[1].Mod, 1600000000456);
  EXPECT_EQ(run.d().Wasted, 6000);
}

TEST(Duplicates, HardLinksOfOneFileAreOneFileByItsFirstPath) {
  testsupport::TempDir t;
  const std::string x = content(10000, 9), y = content(10000, 10);
  ASSERT_TRUE(writeFile(t.sub("m\\x"), x));
  ASSERT_TRUE(testsupport::makeDir(t.sub("b")) && testsupport::makeDir(t.sub("z")));
  // These are further names of m\x, not copies. b\x link sorts first and stands for the file in
  // the group, though m\x was made first.
  ASSERT_TRUE(testsupport::makeHardLink(t.sub("m\\x"), t.sub("b\\x link")));
  ASSERT_TRUE(testsupport::makeHardLink(t.sub("m\\x"), t.sub("z\\x link")));
  ASSERT_TRUE(writeFile(t.sub("n\\x copy"), x));
  ASSERT_TRUE(writeFile(t.sub("y"), y));
  ASSERT_TRUE(testsupport::makeHardLink(t.sub("y"), t.sub("y link")));
  Search run = find(t.path());
  ASSERT_TRUE(run.found);
  EXPECT_EQ(groups(t, run.d()), (Groups{{10000, {"b\\x link", "n\\x copy"}}}));
  EXPECT_EQ(run.d().Wasted, 10000);
  // Each name counts here: three of x, its copy, and two of y. y and its link are one file and so
  // form no group.
  EXPECT_EQ(run.d().Files, 6);
}

TEST(Duplicates, LinksAndJunctionsAreNotFollowed) {
  testsupport::TempDir t, outside;
  const std::string x = content(5000, 11);
  ASSERT_TRUE(writeFile(outside.sub("x"), x));
  ASSERT_TRUE(writeFile(t.sub("real\\x"), x));
  if (auto e = testsupport::makeDirLink(outside.path(), t.sub("junction"))) GTEST_SKIP() << e.text;
  // An Error that is empty converts to false, so EXPECT_FALSE means that the link was made.
  EXPECT_FALSE(testsupport::makeSymlink(t.sub("real\\x"), t.sub("real\\link to x")));
  Search run = find(t.path());
  ASSERT_TRUE(run.found);
  EXPECT_TRUE(run.d().Groups.empty());
  EXPECT_EQ(run.d().Files, 1);
  // A root that is itself a link to a folder gives nothing, as the analysis does.
  Search viaLink = find(t.sub("junction"));
  ASSERT_TRUE(viaLink.found);
  EXPECT_EQ(viaLink.d().Files, 0);
}

TEST(Duplicates, WhatCannotBeReadIsCountedAndTheRestGoesOn) {
  testsupport::TempDir t;
  const std::string x = content(20000, 12), y = content(50, 13);
  for (const char* p : {"x1", "x2", "x3", "locked\\x4"}) ASSERT_TRUE(writeFile(t.sub(p), x));
  for (const char* p : {"y1", "y2"}) ASSERT_TRUE(writeFile(t.sub(p), y));
  testsupport::ScopedFault fault([](Op op, std::string_view name) {
    const bool refused =
        (op == Op::readFile && (name == "x2" || name == "y1")) || (op == Op::openDir && name == "locked");
    return refused ? platform::makeError(platform::Errc::denied, "denied") : platform::Error{};
  });
  Search run = find(t.path());
  ASSERT_TRUE(run.found);
  EXPECT_EQ(groups(t, run.d()), (Groups{{20000, {"x1", "x3"}}}));
  // x2, y1 and the folder locked count one each. x4 lies inside locked and isn't seen, so Files
  // has five, and y2 has lost its only partner.
  EXPECT_EQ(run.d().Unreadable, 3);
  EXPECT_EQ(run.d().Files, 5);
}

TEST(Duplicates, AFileChangedAfterItWasListedIsNoCopy) {
  testsupport::TempDir t;
  const std::string x = content(20000, 14), y = content(100, 15);
  for (const char* p : {"a", "b", "c", "d"}) ASSERT_TRUE(writeFile(t.sub(p), x));
  for (const char* p : {"e", "f", "g"}) ASSERT_TRUE(writeFile(t.sub(p), y));
  // b and f grow before their first read; c is replaced by another file of its size and
  // content between its two reads.
  std::atomic<int> readsOfB{0}, readsOfC{0}, readsOfF{0};
  // The hook only uses the moment of the read to change a file; it refuses nothing. &&
  // short-circuits, so each counter moves on reads of its own file alone: 0 before the first read,
  // 1 before the second.
  testsupport::ScopedFault fault([&](Op op, std::string_view name) {
    if (op == Op::readFile && name == "b" && readsOfB++ == 0) {
      EXPECT_TRUE(writeFile(t.sub("b"), x + "more"));
    }
    if (op == Op::readFile && name == "f" && readsOfF++ == 0) {
      EXPECT_TRUE(writeFile(t.sub("f"), y + "more"));
    }
    if (op == Op::readFile && name == "c" && readsOfC++ == 1) {
      // new c is made when the listing is over, so it doesn't join the search. The rename leaves
      // path, size and content of c as they were; only the file behind the name is another.
      EXPECT_TRUE(writeFile(t.sub("new c"), x));
      EXPECT_FALSE(platform::renameReplace(t.sub("new c"), t.sub("c")));
    }
    return platform::Error{};
  });
  Search run = find(t.path(), 1, 1);
  ASSERT_TRUE(run.found);
  EXPECT_EQ(groups(t, run.d()), (Groups{{20000, {"a", "d"}}, {100, {"e", "g"}}}));
  EXPECT_EQ(run.d().Unreadable, 3);
}

TEST(Duplicates, ManyThreadsGiveWhatOneGives) {
  testsupport::TempDir t;
  for (int d = 0; d < 30; ++d)
    for (int f = 0; f < 8; ++f) {
      // Sizes and contents repeat across folders, with some of each size unlike the rest.
      const unsigned seed = static_cast<unsigned>((d * 8 + f) % 37);
      // 240 files share 37 seeds. The pair seed % 5 and seed % 11 repeats only after 55, so size
      // and content seed agree only for equal seeds: seed 12 gives 7000 bytes from content seed 1.
      const std::size_t size = 1000 + 3000 * (seed % 5);
      std::string data = content(size, seed % 11);
      if (seed % 7 == 0) data.back() ^= 1;
      ASSERT_TRUE(
          writeFile(t.sub("d" + std::to_string(d) + "\\e" + std::to_string(f % 3) + "\\f" + std::to_string(f)), data));
    }
  const Search one = find(t.path(), 1, 1);
  ASSERT_TRUE(one.found);
  // Without this, equal but empty answers would pass below.
  EXPECT_GT(one.d().Groups.size(), 5u);
  for (unsigned threads : {2u, 8u, 15u}) {
    Search many = find(t.path(), 1, threads);
    ASSERT_TRUE(many.found);
    EXPECT_EQ(many.json(), one.json()) << threads;
  }
}

TEST(Duplicates, TheRootMustBeAFolder) {
  testsupport::TempDir t;
  ASSERT_TRUE(writeFile(t.sub("file"), "x"));
  for (const std::string& root : {t.sub("missing"), t.sub("file")}) EXPECT_FALSE(find(root).found) << root;
  const std::string root = t.path();
  testsupport::ScopedFault fault([&](Op op, std::string_view path) {
    // The root reaches the hook as its whole path, not as a bare name.
    return op == Op::openDir && path == root ? platform::makeError(platform::Errc::denied, "denied")
                                             : platform::Error{};
  });
  Search denied = find(root);
  ASSERT_TRUE(denied.found);
  EXPECT_EQ(denied.d().Unreadable, 1);
}

TEST(Duplicates, ProgressAndTheJSONShape) {
  testsupport::TempDir t;
  ASSERT_TRUE(writeFile(t.sub("a"), content(9000, 15)));
  ASSERT_TRUE(writeFile(t.sub("b\\a"), content(9000, 15)));
  ASSERT_TRUE(writeFile(t.sub("c"), content(500, 16)));
  Search run = find(t.path() + "\\");
  ASSERT_TRUE(run.found);
  EXPECT_EQ(run.phases, (std::vector<std::string>{"Listing files", "Comparing contents", "done"}));
  // Both look at their ends, then are read whole: the files and bytes read.
  EXPECT_EQ(run.files, 2);
  // 8192 bytes of each 9000-byte file are read in the first look, then the whole file: 34384 bytes
  // together. c has a size of its own and isn't read.
  EXPECT_EQ(run.bytes, 2 * (8192 + 9000));
  const std::int64_t mod = run.d().Groups[0].Files[0].Mod;
  EXPECT_EQ(run.json(), "{\"groups\":[{\"size\":9000,\"files\":[{\"path\":" + json::encodeJSON(t.sub("a")) +
                            ",\"mod\":" + std::to_string(mod) + "},{\"path\":" + json::encodeJSON(t.sub("b\\a")) +
                            ",\"mod\":" + std::to_string(run.d().Groups[0].Files[1].Mod) +
                            "}]}],\"wasted\":9000,\"files\":3,\"unreadable\":0}");
  ASSERT_TRUE(testsupport::removeTree(t.sub("b")));
  // With b gone, a has no partner left. No groups is written as null, not as an empty array.
  EXPECT_EQ(find(t.path()).json(), "{\"groups\":null,\"wasted\":0,\"files\":2,\"unreadable\":0}");
}

}  // namespace
