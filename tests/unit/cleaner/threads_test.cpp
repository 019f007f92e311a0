// The engine on many threads gives what it gives on one: the same counts, the same files
// left, whatever the tree.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>

#include "cleaner/engine.h"
#include "cleaner/keep.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "support/progress.h"
#include "unit/cleaner/profile.h"

using namespace cleaner::test;
using platform::Errc;
using platform::fault::Op;
using Names = std::vector<std::string>;

namespace cleaner {
namespace {

// Every entry below the folder by its path under it, sorted; links are listed, not entered.
Names treeOf(const std::string& root, const std::string& prefix = "") {
  // Entries come out depth-first: a folder's own line stands directly before the lines of what it
  // holds.
  Names out;
  for (const auto& name : testsupport::listNames(root)) {
    out.push_back(prefix + name);
    const std::string path = platform::joinPath(root, name);
    // The stat describes a link itself and not what it points to, so a link to a folder is not of
    // kind folder here. An entry whose stat fails stays in the list and is not entered.
    auto info = platform::statPath(path, platform::Follow::no);
    if (info.ok() && info.value().kind == platform::Kind::folder) {
      // The prefix grows by one name a level, so f in deep\d comes out as "deep\d\f", whatever
      // temp folder the run had.
      Names below = treeOf(path, prefix + name + "\\");
      out.insert(out.end(), below.begin(), below.end());
    }
  }
  return out;
}

// The tree in left is read after the clean, so it shows what both passes together left behind.
struct Outcome {
  TargetResult scan, clean;
  Names left;
};

// A tree in the temp folder (old: dated 3 hours back, past its age limit of 2 hours).
using Seed = std::function<void(const Profile&)>;

bool old(const std::string& path, std::int64_t size = 1) { return oldFile(path, size, 3h); }
// Called once the folder has its contents, because adding an entry renews a folder's date. For the
// same reason the seeds date inner folders before outer ones.
void oldDir(const std::string& path) { EXPECT_TRUE(testsupport::makeDir(path) && testsupport::setAge(path, 3h)); }

// The failures injected into a run on that tree (none when empty).
using Faults = std::function<platform::fault::Hook(const Profile&)>;

// Fails the one operation on entries of exactly that name; a default Error lets the call go
// through. The name is held as a view, so it must outlive the run, as the literals in the cases
// do.
Faults failing(Op failed, std::string_view on, Errc code) {
  return [=](const Profile&) {
    return [=](Op op, std::string_view name) {
      return op == failed && name == on ? platform::makeError(code, "injected") : platform::Error{};
    };
  };
}

// Keep rules of every target, by paths below the temp folder.
KeepRules keeping(const Profile& p, const std::vector<std::string>& kept) {
  // The rules are built as JSON and go through readKeepRules, so wildcards are read there: "held"
  // becomes the full path of that folder under this profile's temp folder.
  std::vector<json::Json> saved;
  for (const std::string& path : kept) saved.push_back(json::Json({{"target", "*"}, {"path", p.temp(path)}}));
  return readKeepRules(saved, p.catalogue);
}

// Builds a fresh profile for each call, so a run with eight threads starts from the same tree as
// the run with one and not from what that one left.
Outcome scanAndClean(const Seed& seed, unsigned threads, const Faults& faults, const std::vector<std::string>& kept) {
  Profile p;
  seed(p);
  p.build();
  // Set after seeding, so that the making of the tree meets no injected failure. Being declared
  // after the profile, it is also taken down before it, which matters to hooks that hold a
  // reference to the profile.
  testsupport::ScopedFault fault(faults ? faults(p) : platform::fault::Hook{});
  Outcome out;
  testsupport::Counters counters;
  const Target& temp = *p.find("user-temp");
  const KeepRules rules = keeping(p, kept);
  out.scan = processTarget(temp, Mode::scan, {}, Keeper(rules, temp), nullptr, counters.sink(), {threads});
  out.clean = processTarget(temp, Mode::clean, {}, Keeper(rules, temp), nullptr, counters.sink(), {threads});
  // One sink collects both passes, so its totals are the sum of the two results. A file counted
  // twice or lost between threads would show here.
  EXPECT_EQ(counters.files.load(), out.scan.Files + out.clean.Files);
  EXPECT_EQ(counters.bytes.load(), out.scan.Bytes + out.clean.Bytes);
  out.left = treeOf(p.temp());
  return out;
}

void expectSame(const TargetResult& a, const TargetResult& b, const std::string& what) {
  EXPECT_EQ(a.Bytes, b.Bytes) << what;
  EXPECT_EQ(a.Files, b.Files) << what;
  EXPECT_EQ(a.Skipped, b.Skipped) << what;
  EXPECT_EQ(a.Denied, b.Denied) << what;
  EXPECT_EQ(a.Kept, b.Kept) << what;
}

}  // namespace

TEST(EngineThreads, ManyThreadsCleanWhatOneCleans) {
  testsupport::TempDir outside;
  // The target that the links in the cases lead to. It is old enough to be deleted, so only the
  // refusal to go through links keeps it.
  ASSERT_TRUE(old(outside.sub("keep\\file"), 7));
  // Numbers the runs of the swap case, so that the second run does not move its folder onto that
  // of the first.
  int moves = 0;
  struct Case {
    const char* what;
    Seed seed;
    Faults faults;
    std::int64_t files;     // deleted
    bool sameTree = true;   // the clean finds the tree the scan counted
    std::vector<std::string> kept = {};  // keep rules, below the temp folder
  } cases[] = {
      {"a deep tree",
       [](const Profile& p) {
         std::string dir = p.temp("deep");
         // Thirty levels with two files each make the 60 deleted; the first f has size 0.
         for (int i = 0; i < 30; ++i, dir += "\\d") {
           old(dir + "\\f", i);
           old(dir + "\\g", 1);
         }
         // After the loop dir names a folder one level below the last files, which is created here
         // empty. The walk up dates each parent and stops at the temp folder, whose path is no
         // longer than itself.
         for (std::string d = dir; d.size() > p.temp().size(); d = platform::dirName(d)) oldDir(d);
       },
       {}, 60},
      {"wide folders and a folder of many files",
       [](const Profile& p) {
         for (int i = 0; i < 20; ++i)
           for (int j = 0; j < 5; ++j) old(p.temp("wide\\s" + std::to_string(i) + "\\f" + std::to_string(j)), j);
         for (int i = 0; i < 300; ++i) old(p.temp("many\\f" + std::to_string(i)), i % 7);
         for (int i = 0; i < 20; ++i) oldDir(p.temp("wide\\s" + std::to_string(i)));
         oldDir(p.temp("wide"));
         oldDir(p.temp("many"));
       },
       {}, 20 * 5 + 300},
      {"young files and young folders amid old ones",
       [](const Profile& p) {
         // The 15 files named old and the three in sub (i = 0, 5, 10) make the 18 deleted. The
         // five young files (i = 0, 3, 6, 9, 12) are 10 minutes old, under the limit, and stay.
         for (int i = 0; i < 15; ++i) {
           const std::string d = p.temp("mix\\m" + std::to_string(i));
           old(d + "\\old", 5);
           if (i % 3 == 0) {
             EXPECT_TRUE(oldFile(d + "\\young", 9, 10min));
           }
           if (i % 5 == 0) {
             old(d + "\\sub\\old", 2);  // its folder is new
           } else {
             oldDir(d + "\\sub");
           }
           oldDir(d);
         }
         oldDir(p.temp("mix"));
       },
       {}, 18},
      {"read-only files",
       [](const Profile& p) {
         for (int i = 0; i < 16; ++i) {
           // Sixteen files over eight folders, two in each: r0 gets f0 and f8.
           const std::string f = p.temp("ro\\r" + std::to_string(i % 8) + "\\f" + std::to_string(i));
           old(f, 3);
           testsupport::makeReadOnly(f);
         }
       },
       {}, 16},
      {"kept files amid deleted ones, and a kept folder",
       [](const Profile& p) {
         // Two go files in each of 12 folders make the 24 deleted. The rule is written .KEEP and
         // the files .keep, so the match has to ignore case.
         for (int i = 0; i < 12; ++i) {
           const std::string d = p.temp("k\\s" + std::to_string(i));
           old(d + "\\go", 3);
           if (i % 4 == 0) old(d + "\\notes.keep", 1);
           old(d + "\\sub\\go", 2);
           oldDir(d + "\\sub");
           oldDir(d);
         }
         for (int i = 0; i < 5; ++i) old(p.temp("held\\f" + std::to_string(i)), 4);
         oldDir(p.temp("held"));
         oldDir(p.temp("k"));
       },
       {}, 24, true, {"**\\*.KEEP", "held"}},
      {"links to outside",
       [&outside](const Profile& p) {
         // The results of making the links are dropped, since the expected 10 files hold with or
         // without them: a link is not counted as a file.
         for (int i = 0; i < 10; ++i) {
           old(p.temp("l\\s" + std::to_string(i) + "\\f"), 4);
           (void)testsupport::makeDirLink(outside.sub("keep"), p.temp("l\\s" + std::to_string(i) + "\\dir-link"));
           (void)testsupport::makeSymlink(outside.sub("keep\\file"), p.temp("l\\s" + std::to_string(i) + "\\file-link"));
         }
       },
       {}, 10},
      {"files that cannot be deleted",
       [](const Profile& p) {
         // The scan counts 40 files; the clean deletes the 20 named free and skips the 20 named
         // stuck.
         for (int i = 0; i < 20; ++i) {
           old(p.temp("stuck\\s" + std::to_string(i) + "\\stuck"), 11);
           old(p.temp("stuck\\s" + std::to_string(i) + "\\free"), 13);
           oldDir(p.temp("stuck\\s" + std::to_string(i)));
         }
       },
       failing(Op::removeFile, "stuck", Errc::busy), 20},
      {"folders that cannot be opened",
       [](const Profile& p) {
         // The locked folder fails to open in the scan as well, so the file in it is missing from
         // both counts and the 20 files beside it remain.
         for (int i = 0; i < 20; ++i) {
           old(p.temp("closed\\s" + std::to_string(i) + "\\locked\\f"), 3);
           old(p.temp("closed\\s" + std::to_string(i) + "\\f"), 5);
         }
       },
       failing(Op::openDir, "locked", Errc::denied), 20},
      {"a folder swapped for a link to outside while cleaning",
       [](const Profile& p) {
         // Eight folders of two files are 16 for the scan. The two of s3 are gone before the clean
         // gets to them, which leaves 14.
         for (int i = 0; i < 8; ++i) {
           old(p.temp("swap\\s" + std::to_string(i) + "\\f"), 6);
           old(p.temp("swap\\s" + std::to_string(i) + "\\deep\\f"), 2);
         }
       },
       // s3's second opening is the clean's: just before it, s3 moves outside and a link
       // to another folder outside takes its place.
       [&outside, &moves](const Profile& p) {
         const std::string moved = outside.sub("moved" + std::to_string(moves++));
         // The counter is shared so that copies of the hook count together, and atomic because
         // several workers may call the hook at once.
         return [&p, &outside, moved, opened = std::make_shared<std::atomic<int>>(0)](Op op, std::string_view name) {
           if (op == Op::openDir && name == "s3" && ++*opened == 2) {
             EXPECT_FALSE(platform::renameReplace(p.temp("swap\\s3"), moved));
             (void)testsupport::makeDirLink(outside.sub("keep"), p.temp("swap\\s3"));
           }
           return platform::Error{};
         };
       },
       14, false},
  };
  for (const Case& c : cases) {
    const Outcome one = scanAndClean(c.seed, 1, c.faults, c.kept);
    const Outcome many = scanAndClean(c.seed, 8, c.faults, c.kept);
    expectSame(many.scan, one.scan, std::string(c.what) + ", scan");
    expectSame(many.clean, one.clean, std::string(c.what) + ", clean");
    EXPECT_EQ(many.left, one.left) << c.what;
    EXPECT_EQ(one.clean.Files, c.files) << c.what;
    // The one case with keep rules keeps three notes.keep files (i = 0, 4, 8) and the five files
    // in held.
    EXPECT_EQ(one.clean.Kept, std::int64_t(c.kept.empty() ? 0 : 3 + 5)) << c.what;
    // On an unchanged tree, what the scan counted is either deleted or skipped: 40 = 20 + 20 for
    // the stuck files.
    if (c.sameTree) {
      EXPECT_EQ(one.scan.Files, one.clean.Files + one.clean.Skipped) << c.what;
    }
  }
  // The file behind the links is still there, and so are both files of each moved s3: moved0 is
  // from the run on one thread, moved1 from the run on eight.
  EXPECT_EQ(treeOf(outside.path()), (Names{"keep", "keep\\file", "moved0", "moved0\\deep", "moved0\\deep\\f",
                                           "moved0\\f", "moved1", "moved1\\deep", "moved1\\deep\\f", "moved1\\f"}));
}

}  // namespace cleaner
