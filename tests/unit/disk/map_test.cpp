// The map an analysis keeps: the choice of the files it names, the folder tree against
// the walk, what its JSON shows and leaves out, and the biggest files of each type.
#include "disk/map.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "disk/analyse.h"
#include "disk/recyclable.h"
#include "support/fixture.h"
#include "support/progress.h"
#include "unit/disk/protection.h"

namespace {

using json::Json;
using testsupport::makeDir;
using testsupport::writeSizedFile;

struct Mapped {
  std::optional<disk::DiskResult> result;
  disk::DiskMap map;
};

Mapped analyseMap(const std::string& path, unsigned threads = 4) {
  testsupport::Counters counters;
  Mapped m;
  // The map is filled through the last argument, which callers that want only the result leave
  // out.
  m.result = disk::analyse(path, disk::test::protectionNow(), counters.sink(), threads, &m.map);
  return m;
}

std::string mapText(const disk::DiskMap& map) {
  std::string out;
  disk::writeMapJSON(map, [&](std::string_view piece) { out += piece; });
  return out;
}

// A node's path: the root's name, then the names down to it.
std::string pathOf(const disk::FolderTree& tree, std::uint32_t i) {
  // Node 0 is the root and ends the recursion; the others climb by their parent index.
  if (i == 0) return std::string(tree.name(tree.nodes()[0]));
  return pathOf(tree, tree.nodes()[i].parent) + "\\" + std::string(tree.name(tree.nodes()[i]));
}

// Every way of sharing the files out over one to three parts, in the order given and
// reversed.
TEST(KeptFiles, TheChoiceIsTheSameHoweverTheFilesAreSharedOut) {
  // Files that tie for the last place are dropped together, since keeping some of them would make
  // the choice depend on how the files were shared out. So {7, 7, 7} with room for 2 keeps
  // nothing.
  const struct {
    std::vector<std::int64_t> sizes;
    std::size_t keep;
    std::vector<std::int64_t> want;  // largest first
  } cases[] = {
      {{5, 1, 4, 3, 2}, 3, {5, 4, 3}},
      {{5, 5, 4, 3, 3, 2}, 3, {5, 5, 4}},            // the two 3s tie for the last place: both go
      {{2, 9, 2, 8, 2, 7, 1}, 4, {9, 8, 7}},         // three tie for the last place
      {{3, 3, 5, 1}, 2, {5}},
      {{7, 7, 7}, 2, {}},                            // all tie
      {{0, 0, 9, 0}, 5, {9}},                        // empty files never
      {{3, 1, 2}, 5, {3, 2, 1}},
  };
  for (const auto& c : cases) {
    const std::size_t n = c.sizes.size();
    for (std::size_t parts = 1; parts <= 3; ++parts) {
      std::size_t ways = 1;
      // Each file can go to each part: 7 files over 3 parts make 3 to the power of 7, or 2187
      // ways.
      for (std::size_t i = 0; i < n; ++i) ways *= parts;
      for (std::size_t way = 0; way < ways; ++way) {
        for (bool reversed : {false, true}) {
          // Each part has room for the full number, because the largest files may all land in one.
          std::vector<disk::KeptFiles> shared(parts, disk::KeptFiles(c.keep));
          // way is read as a number in base parts, one digit for each file. With 3 parts, way 5
          // sends the first file to part 2, the second to part 1 and the rest to part 0.
          std::size_t code = way;
          for (std::size_t i = 0; i < n; ++i, code /= parts) {
            const std::int64_t size = c.sizes[reversed ? n - 1 - i : i];
            disk::KeptFiles& part = shared[code % parts];
            if (part.wants(size)) part.add({size, 0, 0, "f"});
            EXPECT_LE(part.size(), c.keep);
          }
          std::vector<std::int64_t> got;
          for (const auto& chosen : disk::KeptFiles::choose(std::move(shared), c.keep)) got.push_back(chosen.file.size);
          // Sorting through reverse iterators puts the largest first. The order in which choose()
          // returns the files is left open.
          std::sort(got.rbegin(), got.rend());
          ASSERT_EQ(got, c.want) << "keep " << c.keep << ", " << parts << " parts, way " << way << (reversed ? " reversed" : "");
        }
      }
    }
  }
}

TEST(AnalyseMap, TheTreeHoldsEveryFolderWithWhatTheWalkFoundBelowIt) {
  testsupport::TempDir t;
  // Every folder of the fixture, with the bytes and files below it.
  std::map<std::string, std::pair<std::int64_t, std::int64_t>> below{{t.path(), {0, 0}}};
  auto add = [&](const std::string& rel, std::int64_t size) {
    ASSERT_TRUE(writeSizedFile(t.sub(rel), size));
    std::string dir = t.path();
    below[dir].first += size;
    below[dir].second += 1;
    // Each backslash ends the name of one folder above the file: d1\e2\f3.mp4 adds to the root, d1
    // and d1\e2.
    for (std::size_t at = rel.find('\\'); at != std::string::npos; at = rel.find('\\', at + 1)) {
      dir = t.sub(rel.substr(0, at));
      below[dir].first += size;
      below[dir].second += 1;
    }
  };
  // d0\e0\f0.txt gets 0 bytes, so the tree must count empty files too, though KeptFiles keeps
  // none.
  for (int d = 0; d < 6; ++d)
    for (int e = 0; e < 4; ++e)
      for (int f = 0; f < 5; ++f)
        add("d" + std::to_string(d) + "\\e" + std::to_string(e) + "\\f" + std::to_string(f) + (f % 2 ? ".mp4" : ".txt"),
            (d * 7 + e * 3 + f * 11) % 40);
  add("d2\\loose.zip", 500);
  add("top.bin", 90);
  ASSERT_TRUE(makeDir(t.sub("empty\\inner")));
  // The bare index expression inserts an entry of 0 bytes and 0 files.
  below[t.sub("empty")];
  below[t.sub("empty\\inner")];

  Mapped m = analyseMap(t.path());
  ASSERT_TRUE(m.result);
  const disk::FolderTree& tree = m.map.Tree;
  // Equal counts, with each node's path looked up in below, catch a folder too many as well as one
  // left out.
  ASSERT_EQ(tree.nodes().size(), below.size());
  for (std::uint32_t i = 0; i < tree.nodes().size(); ++i) {
    const auto& n = tree.nodes()[i];
    const std::string path = pathOf(tree, i);
    ASSERT_TRUE(below.contains(path)) << path;
    EXPECT_EQ(n.bytes, below[path].first) << path;
    EXPECT_EQ(n.files, below[path].second) << path;
    std::int64_t children = 0;
    // A folder's children lie side by side in nodes(), from firstChild on.
    for (std::uint32_t c = n.firstChild; c < n.firstChild + n.children; ++c) {
      EXPECT_EQ(tree.nodes()[c].parent, i);
      if (c > n.firstChild) {
        EXPECT_GE(tree.nodes()[c - 1].bytes, tree.nodes()[c].bytes) << "largest first";
      }
      children += tree.nodes()[c].bytes;
    }
    // Less than or equal, as files directly in the folder count in its bytes but aren't nodes.
    EXPECT_LE(children, n.bytes) << path;
  }
  EXPECT_EQ(tree.nodes()[0].bytes, m.result->Total);
  EXPECT_EQ(m.map.Root, t.path());
  EXPECT_EQ(m.map.Total, m.result->Total);
  // d2\loose.zip is larger, but the main type goes by the files directly in the folder, and
  // top.bin is the root's only one.
  EXPECT_EQ(tree.nodes()[0].mainType, 9) << "top.bin: Other";

  const std::string one = mapText(analyseMap(t.path(), 1).map);
  for (unsigned threads : {3u, 8u}) EXPECT_EQ(mapText(analyseMap(t.path(), threads).map), one) << threads;
}

TEST(AnalyseMap, TheJsonShowsWhatAMapCanDrawAndTheRestStaysInItsFolder) {
  testsupport::TempDir t;
  ASSERT_TRUE(writeSizedFile(t.sub("big.mp4"), 2'304'000));  // with the rest, 11 bytes are shown
  ASSERT_TRUE(writeSizedFile(t.sub("mid\\b.zip"), 100));
  ASSERT_TRUE(writeSizedFile(t.sub("mid\\small.txt"), 8));
  ASSERT_TRUE(writeSizedFile(t.sub("R&D 'odd'\\c.jpg"), 50));  // no "<" or quote on Windows
  ASSERT_TRUE(writeSizedFile(t.sub("tiny\\a.txt"), 5));
  ASSERT_TRUE(makeDir(t.sub("void")));
  Mapped m = analyseMap(t.path());
  ASSERT_TRUE(m.result);
  const std::int64_t total = 2'304'000 + 163;
  ASSERT_EQ(m.result->Total, total);
  EXPECT_EQ(disk::shownBytes(total), 11);
  EXPECT_EQ(m.map.Tree.files().size(), 3u) << "the files of 11 bytes or more";

  const std::string text = mapText(m.map);
  // Checked in the raw text, because parsing turns the escape back into &.
  EXPECT_NE(text.find(R"("R\u0026D 'odd'")"), std::string::npos) << text;
  const Json j = Json::parse(text);
  EXPECT_EQ(j["root"], t.path());
  EXPECT_EQ(j["total"], total);
  EXPECT_EQ(j["types"].size(), disk::typeNames.size());
  EXPECT_EQ(j["types"][0], "Videos");
  // Folders, largest first, then their files; what is left out lies in its folder's bytes.
  const Json want = Json::array({t.path(), total, 5, 0,
                                 Json::array({"mid", 108, 2, 3, Json::array({"b.zip", 100, 3})}),
                                 Json::array({"R&D 'odd'", 50, 1, 1, Json::array({"c.jpg", 50, 1})}),
                                 Json::array({"big.mp4", 2'304'000, 0})});
  // A folder is its name, bytes, files and main type, then its children; a file is its name, bytes
  // and type. small.txt with 8 bytes stays within mid's 108. tiny and void are left out, so the
  // entries below the root add up to 5 less than its total.
  EXPECT_EQ(j["tree"], want) << j["tree"];
}

TEST(AnalyseMap, TheBiggestOfEachTypeAreListedAndMayBeRecycled) {
  testsupport::TempDir t;
  for (int i = 0; i < 70; ++i) ASSERT_TRUE(writeSizedFile(t.sub("v\\v" + std::to_string(i) + ".mp4"), 1000 + i));
  for (int i = 0; i < 65; ++i) ASSERT_TRUE(writeSizedFile(t.sub("d\\d" + std::to_string(i) + ".txt"), 5000 + i));
  ASSERT_TRUE(writeSizedFile(t.sub("sys\\kept.iso"), 7));
  testsupport::ScopedEnv programData("ProgramData", t.sub("sys"));
  Mapped m = analyseMap(t.path());
  ASSERT_TRUE(m.result);
  const auto& videos = m.map.ByType[0];
  // Of the 70 videos the ten smallest, v0 to v9, fall out; v10 with 1010 bytes is the last one in.
  ASSERT_EQ(videos.size(), 60u);
  EXPECT_EQ(videos.front().Path, t.sub("v\\v69.mp4"));
  EXPECT_EQ(videos.back().Path, t.sub("v\\v10.mp4"));
  EXPECT_EQ(videos.front().Type, "Videos");
  EXPECT_EQ(m.map.ByType[5].size(), 60u) << "Documents";
  ASSERT_EQ(m.map.ByType[3].size(), 1u) << "Archives";
  EXPECT_TRUE(m.map.ByType[3][0].Protected);

  // The biggest of all are the documents alone, as before.
  ASSERT_EQ(m.result->Biggest.size(), 60u);
  // The smallest document has 5000 bytes and the largest video 1069, so 65 documents leave no
  // place for a video.
  EXPECT_EQ(m.result->Biggest.front().Path, t.sub("d\\d64.txt"));
  EXPECT_EQ(m.result->Biggest.back().Path, t.sub("d\\d5.txt"));

  // v10 isn't among the biggest of all; being among the biggest of its type is enough. v9 is on
  // neither list.
  EXPECT_TRUE(disk::isRecyclable(t.sub("v\\v10.mp4")));
  EXPECT_FALSE(disk::isRecyclable(t.sub("v\\v9.mp4")));
  EXPECT_TRUE(disk::isRecyclable(t.sub("d\\d64.txt")));
  // Listed above, yet refused: this protected file is shown but can't be recycled.
  EXPECT_FALSE(disk::isRecyclable(t.sub("sys\\kept.iso")));

  const Json j = Json::parse(mapText(m.map));
  EXPECT_EQ(j["byType"][0].size(), 60u);
  EXPECT_EQ(j["byType"][0][0]["path"], t.sub("v\\v69.mp4"));
  EXPECT_TRUE(j["byType"][3][0]["protected"].get<bool>());
  EXPECT_TRUE(j["byType"][2].is_null()) << "no music";
}

TEST(AnalyseMap, AFolderThatCannotBeOpenedGivesAnEmptyRoot) {
  testsupport::TempDir t;
  ASSERT_TRUE(writeSizedFile(t.sub("f.txt"), 3));
  testsupport::ScopedFault denied([&](platform::fault::Op op, std::string_view) {
    return op == platform::fault::Op::openDir ? platform::makeError(platform::Errc::denied, "injected")
                                              : platform::Error{};
  });
  Mapped m = analyseMap(t.path());
  // A root that can't be opened still gives a result, unlike one that's missing.
  ASSERT_TRUE(m.result);
  const Json j = Json::parse(mapText(m.map));
  // Zero bytes, zero files, -1 for no main type, and no children.
  EXPECT_EQ(j["tree"], Json::array({t.path(), 0, 0, -1}));
}

}  // namespace
