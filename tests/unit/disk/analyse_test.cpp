// The analysis on real trees: children, types, biggest files, what is skipped and what
// counts as denied, and the same answer from one walker as from many.
#include "disk/analyse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "disk/recyclable.h"
#include "platform/fault.h"
#include "platform/path.h"
#include "support/fixture.h"
#include "support/progress.h"
#include "unit/disk/protection.h"

namespace {

using json::encodeJSON;
using json::Json;

using disk::test::protectionNow;

using platform::fault::Op;
using testsupport::makeDir;
using testsupport::writeSizedFile;

// One run's answer together with what the progress sink heard. The result is empty when the root
// could not be opened.
struct Outcome {
  std::optional<disk::DiskResult> result;
  std::string phase;
  std::int64_t jobFiles = 0, jobBytes = 0;

  // Dereferences the optional, so a test has to assert that there is a result before calling it.
  const disk::DiskResult& r() const { return *result; }
  // The answer without its duration, to compare runs.
  std::string json() const {
    // Works on a JSON copy, which leaves the result as it was. Comparing the encoded text also
    // compares the order of children, types and biggest files.
    Json j(*result);
    j.erase("elapsedMs");
    return encodeJSON(j);
  }
};

Outcome analyse(const std::string& path, unsigned threads = 4) {
  testsupport::Counters counters;
  Outcome run;
  run.result = disk::analyse(path, protectionNow(), counters.sink(), threads);
  run.phase = counters.lastPhase();
  run.jobFiles = counters.files;
  run.jobBytes = counters.bytes;
  // What the sink was told bit by bit must add up to the final answer. Without a result there is
  // nothing to compare with.
  if (run.result) {
    EXPECT_EQ(run.jobFiles, run.result->Files);
    EXPECT_EQ(run.jobBytes, run.result->Total);
  }
  return run;
}

std::vector<std::string> names(const std::vector<disk::DiskEntry>& entries) {
  std::vector<std::string> out;
  for (const auto& e : entries) out.push_back(e.Name);
  return out;
}

TEST(Analyse, SixtyLargestChildrenAndTheLooseFiles) {
  testsupport::TempDir t;
  // The sizes run from 10 for d0 to 109 for d99. The files lie one folder further down, so a
  // child's size has to cover its whole subtree.
  for (int i = 0; i < 100; ++i) ASSERT_TRUE(writeSizedFile(t.sub("d" + std::to_string(i) + "\\x\\f.bin"), 10 + i));
  ASSERT_TRUE(makeDir(t.sub("empty\\inner")));
  ASSERT_TRUE(writeSizedFile(t.sub("loose1.txt"), 400));
  ASSERT_TRUE(writeSizedFile(t.sub("loose2.mp4"), 600));
  Outcome run = analyse(t.path());
  ASSERT_TRUE(run.result);
  const auto& r = run.r();
  EXPECT_EQ(r.Root, t.path());
  EXPECT_EQ(r.Files, 102);
  // The loose files give 1000, the folders 100 times 10 plus the sum of 0 to 99, which is 4950:
  // 6950 in all.
  EXPECT_EQ(r.Total, 1000 + 100 * 10 + 99 * 100 / 2);
  ASSERT_EQ(r.Children.size(), 60u);
  // The loose files share one entry that carries the root's own path. At 1000 bytes it sorts ahead
  // of d99 with its 109.
  EXPECT_EQ(r.Children[0].Name, "Files in this folder");
  EXPECT_EQ(r.Children[0].Path, t.path());
  EXPECT_FALSE(r.Children[0].IsDir);
  EXPECT_EQ(r.Children[0].Files, 2);
  EXPECT_EQ(r.Children[0].Size, 1000);
  EXPECT_EQ(r.Children[1].Name, "d99");
  EXPECT_EQ(r.Children[1].Path, t.sub("d99"));
  EXPECT_TRUE(r.Children[1].IsDir);
  EXPECT_EQ(r.Children[1].Size, 109);
  // The entry for loose files takes one of the 60 places, so 59 folders remain: d99 down to d41.
  EXPECT_EQ(r.Children[59].Name, "d41");
  EXPECT_EQ(r.Denied, 0);
  EXPECT_EQ(run.phase, "done");
}

TEST(Analyse, TypesAndBiggestFilesLargestFirst) {
  testsupport::TempDir t;
  // The upper-case extension must still count as a video: 5000 and the 3000 of clip.mp4 make the
  // 8000 below.
  ASSERT_TRUE(writeSizedFile(t.sub("a\\movie.MKV"), 5000));
  ASSERT_TRUE(writeSizedFile(t.sub("a\\b\\clip.mp4"), 3000));
  ASSERT_TRUE(writeSizedFile(t.sub("doc.pdf"), 4000));
  // A file with no extension and no bytes still counts: it is the one file of type Other and the
  // last of the biggest.
  ASSERT_TRUE(writeSizedFile(t.sub("Makefile"), 0));
  ASSERT_TRUE(testsupport::setModTime(t.sub("doc.pdf"), 1700000000123));
  Outcome run = analyse(t.path());
  ASSERT_TRUE(run.result);
  const auto& r = run.r();
  ASSERT_EQ(r.Types.size(), 3u);
  EXPECT_EQ(r.Types[0].Type, "Videos");
  EXPECT_EQ(r.Types[0].Size, 8000);
  EXPECT_EQ(r.Types[0].Files, 2);
  EXPECT_EQ(r.Types[1].Type, "Documents");
  EXPECT_EQ(r.Types[2].Type, "Other");
  EXPECT_EQ(r.Types[2].Files, 1);
  ASSERT_EQ(r.Biggest.size(), 4u);
  EXPECT_EQ(r.Biggest[0].Path, t.sub("a\\movie.MKV"));
  EXPECT_EQ(r.Biggest[0].Name, "movie.MKV");
  EXPECT_EQ(r.Biggest[0].Dir, t.sub("a"));
  EXPECT_EQ(r.Biggest[0].Type, "Videos");
  EXPECT_EQ(r.Biggest[1].Path, t.sub("doc.pdf"));
  EXPECT_EQ(r.Biggest[1].Dir, t.path());
  EXPECT_EQ(r.Biggest[1].Mod, 1700000000123);
  EXPECT_EQ(r.Biggest[3].Size, 0);
  for (const auto& f : r.Biggest) EXPECT_FALSE(f.Protected) << f.Path;
}

TEST(Analyse, OfEquallyLargeFilesTheFirstMetAreKeptInWalkOrder) {
  testsupport::TempDir t;
  // 120 files of one size; the walk meets "a b" after "a" and its contents.
  for (const char* dir : {"b", "a b", "a\\x", "a"})
    for (int i = 0; i < 30; ++i) ASSERT_TRUE(writeSizedFile(t.sub(std::string(dir) + "\\f" + std::to_string(10 + i)), 7));
  // Eight walkers finish folders in no fixed order, so the choice among equal files must rest on
  // their paths and not on which was offered first.
  Outcome run = analyse(t.path(), 8);
  ASSERT_TRUE(run.result);
  const auto& big = run.r().Biggest;
  ASSERT_EQ(big.size(), 60u);
  // a\f10..a\f39 and a\x\f10..: a's files f10.. come before its folder x.
  EXPECT_EQ(big[0].Path, t.sub("a\\f10"));
  EXPECT_EQ(big[29].Path, t.sub("a\\f39"));
  EXPECT_EQ(big[30].Path, t.sub("a\\x\\f10"));
  // The 30 files of a and the 30 of its folder x fill the 60 places, so nothing from "a b" or b
  // gets in.
  EXPECT_EQ(big[59].Path, t.sub("a\\x\\f39"));
}

TEST(Analyse, ManyWalkersGiveWhatOneGives) {
  testsupport::TempDir t;
  // 1200 files with sizes 0 to 4, 240 of each. The 60 biggest are thus cut from 240 equal files,
  // where a dependence on timing would show.
  for (int d = 0; d < 40; ++d)
    for (int e = 0; e < 5; ++e)
      for (int f = 0; f < 6; ++f)
        ASSERT_TRUE(writeSizedFile(t.sub("d" + std::to_string(d) + "\\e" + std::to_string(e) + "\\f" + std::to_string(f) +
                                         (f % 2 ? ".jpg" : ".zip")),
                                   (d * 7 + e * 3 + f) % 5));
  // The answer of a single walker is the reference for the runs with more.
  const std::string one = analyse(t.path(), 1).json();
  for (unsigned threads : {2u, 8u, 15u}) EXPECT_EQ(analyse(t.path(), threads).json(), one) << threads;
}

TEST(Analyse, LinksAndJunctionsAddNothing) {
  testsupport::TempDir t, outside;
  ASSERT_TRUE(writeSizedFile(outside.sub("big.iso"), 10000));
  ASSERT_TRUE(writeSizedFile(t.sub("real\\a.txt"), 10));
  // An error converts to true, so the test is skipped where the link cannot be made.
  if (auto e = testsupport::makeDirLink(outside.path(), t.sub("junction"))) GTEST_SKIP() << e.text;
  EXPECT_FALSE(testsupport::makeSymlink(outside.sub("big.iso"), t.sub("real\\link.iso")));
  Outcome run = analyse(t.path());
  ASSERT_TRUE(run.result);
  // The 10 bytes of a.txt alone; following either link would add the 10000 from outside.
  EXPECT_EQ(run.r().Total, 10);
  EXPECT_EQ(run.r().Files, 1);
  EXPECT_EQ(names(run.r().Children), std::vector<std::string>{"real"});
  // A root that is itself a link to a folder passes as a folder and gives nothing.
  Outcome viaLink = analyse(t.sub("junction"));
  ASSERT_TRUE(viaLink.result);
  EXPECT_EQ(viaLink.r().Files, 0);
  EXPECT_EQ(viaLink.r().Denied, 0);
}

TEST(Analyse, SystemVolumeInformationBelowTheRootIsSkippedInAnyCase) {
  testsupport::TempDir t;
  ASSERT_TRUE(writeSizedFile(t.sub("system volume INFORMATION\\tracking.log"), 50));
  ASSERT_TRUE(writeSizedFile(t.sub("sub\\System Volume Information\\x"), 50));
  // One letter short of the skipped name, so it is walked: the whole name has to match, not its
  // beginning.
  ASSERT_TRUE(writeSizedFile(t.sub("sub\\System Volume Informatio\\y"), 5));
  Outcome run = analyse(t.path());
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.r().Total, 5);
  // A folder left out by name is no failure, so it does not count as denied.
  EXPECT_EQ(run.r().Denied, 0);
  // The name matters just below the root: asked for directly, the same folder is walked and gives
  // its 50 bytes.
  Outcome itself = analyse(t.sub("system volume INFORMATION"));
  ASSERT_TRUE(itself.result);
  EXPECT_EQ(itself.r().Total, 50);
}

TEST(Analyse, TheRootIsCleaned) {
  testsupport::TempDir t;
  ASSERT_TRUE(writeSizedFile(t.sub("Photos\\p.jpg"), 3));
  // The dot, the step into Photos and back and the trailing separator must all be resolved before
  // the walk, or the paths of children and files would carry them.
  Outcome run = analyse(t.path() + "\\.\\Photos\\..\\");
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.r().Root, t.path());
  ASSERT_EQ(run.r().Children.size(), 1u);
  EXPECT_EQ(run.r().Children[0].Path, t.sub("Photos"));
  EXPECT_EQ(run.r().Biggest[0].Path, t.sub("Photos\\p.jpg"));
}

TEST(Analyse, AnEmptyFolderGivesZerosAndNulls) {
  testsupport::TempDir t;
  // A folder that holds nothing but an empty folder adds no child, so the list of children stays
  // empty.
  ASSERT_TRUE(makeDir(t.sub("a\\b")));
  Outcome run = analyse(t.path());
  ASSERT_TRUE(run.result);
  Json j(run.r());
  EXPECT_EQ(j["total"], 0);
  EXPECT_EQ(j["files"], 0);
  EXPECT_EQ(j["denied"], 0);
  // An empty list is encoded as null, not as an empty array; readers of the JSON have to expect
  // both null and an array.
  EXPECT_TRUE(j["children"].is_null());
  EXPECT_TRUE(j["biggest"].is_null());
  EXPECT_TRUE(j["types"].is_null());
  EXPECT_EQ(run.phase, "done");
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  // The keys are compared in the order the object yields them, which is not alphabetical, so
  // moving a field in the encoding fails here.
  EXPECT_EQ(keys, (std::vector<std::string>{"root", "total", "files", "children", "biggest", "types", "denied",
                                            "elapsedMs"}));
}

TEST(Analyse, AMissingRootOrAFileCannotBeOpened) {
  testsupport::TempDir t;
  ASSERT_TRUE(writeSizedFile(t.sub("file.txt"), 3));
  // Neither root gives a result, and the empty phase shows that the sink was told of none, not
  // even "done".
  for (const std::string& root : {t.sub("missing"), t.sub("file.txt")}) {
    Outcome run = analyse(root);
    EXPECT_FALSE(run.result) << root;
    EXPECT_EQ(run.phase, "") << root;
  }
}

TEST(Analyse, FoldersThatCannotBeListedCountAsDenied) {
  testsupport::TempDir t;
  ASSERT_TRUE(writeSizedFile(t.sub("locked\\secret.bin"), 100));
  ASSERT_TRUE(writeSizedFile(t.sub("deep\\locked\\secret.bin"), 100));
  ASSERT_TRUE(writeSizedFile(t.sub("open\\a.bin"), 1));
  {
    // Matches the bare name, so it hits the locked folder at both depths. The block ends this
    // fault before the next one is set.
    testsupport::ScopedFault fault([](Op op, std::string_view name) {
      return op == Op::openDir && name == "locked" ? platform::makeError(platform::Errc::denied, "denied")
                                                   : platform::Error{};
    });
    Outcome run = analyse(t.path());
    ASSERT_TRUE(run.result);
    EXPECT_EQ(run.r().Denied, 2);
    EXPECT_EQ(run.r().Total, 1);
    // The folder deep holds nothing but the locked one, so with no files counted it is no child
    // either.
    EXPECT_EQ(names(run.r().Children), std::vector<std::string>{"open"});
  }
  const std::string root = t.path();
  // The root is opened by its full path, so the hook compares with that and not with a bare name.
  testsupport::ScopedFault fault([&](Op op, std::string_view path) {
    return op == Op::openDir && path == root ? platform::makeError(platform::Errc::denied, "denied")
                                             : platform::Error{};
  });
  Outcome run = analyse(root);
  // A root that is there but cannot be listed still gives a result, with one denial and no files,
  // unlike a missing root.
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.r().Denied, 1);
  EXPECT_EQ(run.r().Files, 0);
  EXPECT_TRUE(run.r().Children.empty());
}

TEST(Analyse, CloudPlaceholdersAreNotCountedButTheirFolderIsWalked) {
  testsupport::TempDir t;
  ASSERT_TRUE(writeSizedFile(t.sub("OneDrive\\online-only.mp4"), 5000));
  ASSERT_TRUE(writeSizedFile(t.sub("OneDrive\\here.txt"), 5));
  // An error returned for this operation marks the file as a placeholder instead of failing the
  // walk, so the 5000 bytes are left out while here.txt beside it counts.
  testsupport::ScopedFault fault([](Op op, std::string_view name) {
    return op == Op::placeholder && name == "online-only.mp4" ? platform::makeError(platform::Errc::other, "cloud")
                                                              : platform::Error{};
  });
  Outcome run = analyse(t.path());
  ASSERT_TRUE(run.result);
  EXPECT_EQ(run.r().Total, 5);
  EXPECT_EQ(run.r().Files, 1);
}

TEST(Analyse, TheRecyclableSetIsTheLatestAnalysissUnprotectedBiggest) {
  testsupport::TempDir t;
  ASSERT_TRUE(writeSizedFile(t.sub("c\\old.bin"), 10));
  ASSERT_TRUE(writeSizedFile(t.sub("d\\games\\new.bin"), 10));
  ASSERT_TRUE(writeSizedFile(t.sub("d\\sys\\kept.bin"), 10));
  // Set before the analyses, because the helper asks for protectionNow() at each call; everything
  // under d\sys is then protected.
  testsupport::ScopedEnv programData("ProgramData", t.sub("d\\sys"));
  ASSERT_TRUE(analyse(t.sub("c")).result);
  EXPECT_TRUE(disk::isRecyclable(t.sub("c\\old.bin")));
  Outcome run = analyse(t.sub("d"));
  ASSERT_TRUE(run.result);
  // The analysis of d replaces the set from c, it does not add to it.
  EXPECT_FALSE(disk::isRecyclable(t.sub("c\\old.bin")));
  EXPECT_TRUE(disk::isRecyclable(t.sub("d\\games\\new.bin")));
  EXPECT_FALSE(disk::isRecyclable(t.sub("d\\sys\\kept.bin")));
  // A protected file keeps its place among the biggest and is marked there. Both files have 10
  // bytes, so walk order puts games before sys and kept.bin second.
  ASSERT_EQ(run.r().Biggest.size(), 2u);
  EXPECT_TRUE(run.r().Biggest[1].Protected);
  // A failed analysis leaves the set alone.
  EXPECT_FALSE(analyse(t.sub("missing")).result);
  EXPECT_TRUE(disk::isRecyclable(t.sub("d\\games\\new.bin")));
}

}  // namespace

namespace {

TEST(Analyse, AFailureThatEscapesAWalkerEndsTheWalkForAll) {
  testsupport::TempDir t;
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(writeSizedFile(t.sub("d" + std::to_string(i) + "\\f"), 1));
  // The return type is spelled out because a bare {} gives the lambda nothing to deduce it from.
  testsupport::ScopedFault fault([](Op op, std::string_view name) -> platform::Error {
    if (op == Op::openDir && name == "d7") throw std::runtime_error("boom");
    return {};
  });
  testsupport::Counters counters;
  // The exception has to be carried from the walker to the caller, since one that leaves a
  // thread's function ends the process. The other walkers must stop too, or the call would not
  // return.
  EXPECT_THROW(disk::analyse(t.path(), protectionNow(), counters.sink(), 8), std::runtime_error);
}

}  // namespace

namespace {

TEST(Analyse, ThePhaseNamesAFolderBeingWalkedAtMostEvery150ms) {
  testsupport::TempDir t;
  ASSERT_TRUE(writeSizedFile(t.sub("a\\inner\\deeper\\f"), 1));
  std::atomic<bool> release{false};
  testsupport::ScopedFault fault([&](Op op, std::string_view name) {
    // The pause is longer than the 150 ms between two phases, so a folder met after it is due to
    // be reported. The wait in deeper then holds the walk until the phase has been read, before
    // "done" can replace it.
    if (op == Op::openDir && name == "a") std::this_thread::sleep_for(std::chrono::milliseconds(200));
    while (op == Op::openDir && name == "deeper" && !release) std::this_thread::yield();
    return platform::Error{};
  });
  testsupport::Counters counters;
  // Runs on its own thread because the walk cannot finish until this one sets release.
  std::thread walk([&] { (void)disk::analyse(t.path(), protectionNow(), counters.sink(), 1); });
  EXPECT_EQ(counters.lastPhase(), "");
  std::string phase;
  while (phase.empty()) phase = counters.lastPhase();
  // "inner" is the first folder met after the pause; a slow machine may show another
  // folder of the walk, never a file.
  const std::vector<std::string> folders = {t.sub("a"), t.sub("a\\inner"), t.sub("a\\inner\\deeper")};
  // An EXPECT and not an ASSERT: returning here would leave the walk blocked and destroy a thread
  // that was not joined.
  EXPECT_NE(std::find(folders.begin(), folders.end(), phase), folders.end()) << phase;
  // Has to come before the join, which would otherwise wait for good on the walker held in deeper.
  release = true;
  walk.join();
  EXPECT_EQ(counters.lastPhase(), "done");
}

}  // namespace
