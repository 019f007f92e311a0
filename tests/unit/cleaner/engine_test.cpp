// The engine on real temporary trees: ages, links, emptied folders, files targets, and
// the failures only injection can cause.
#include <gtest/gtest.h>

#include <atomic>

#include "cleaner/engine.h"
#include "cleaner/keep.h"
#include "cleaner/targets.h"
#include "platform/fault.h"
#include "platform/fs.h"
#include "support/progress.h"
#include "unit/cleaner/profile.h"

using namespace cleaner::test;
using platform::Errc;
using platform::fault::Op;
using testsupport::listNames;
using testsupport::makeDir;
using testsupport::writeFile;
using Names = std::vector<std::string>;

namespace cleaner {
namespace {

// Runs the engine on fresh counters and checks that they follow the result and that no
// phase was set.
TargetResult run(const Target& target, Mode mode, AgePolicy policy = {}) {
  testsupport::Counters counters;
  // A default Keeper holds no rules, so these runs keep nothing by rule. The checks below compare
  // the totals sent as progress with those returned.
  TargetResult r = processTarget(target, mode, policy, Keeper(), nullptr, counters.sink());
  EXPECT_EQ(counters.files.load(), r.Files) << target.ID;
  EXPECT_EQ(counters.bytes.load(), r.Bytes) << target.ID;
  EXPECT_TRUE(counters.phases().empty()) << target.ID;
  return r;
}

// A target made by hand, for tests that need no catalogue. With the default of 0ms there is no age
// limit. The ID "test" is the name the keep rules further down refer to.
Target dirsTarget(files::PathList paths, std::chrono::milliseconds minAge = 0ms) {
  Target t;
  t.ID = "test";
  t.Name = "Test";
  t.Kind = TargetKind::dirs;
  t.Paths = files::list(std::move(paths));
  t.MinAge = minAge;
  return t;
}

// The same target, but its paths are now read as file patterns in place of folders to empty.
Target filesTarget(files::PathList patterns) {
  Target t = dirsTarget(std::move(patterns));
  t.Kind = TargetKind::files;
  return t;
}

// skipped defaults to zero and is still checked, so a call without it also states that nothing was
// skipped.
void expectCounts(const TargetResult& r, std::int64_t bytes, std::int64_t files, std::int64_t skipped = 0) {
  EXPECT_EQ(r.Bytes, bytes);
  EXPECT_EQ(r.Files, files);
  EXPECT_EQ(r.Skipped, skipped);
}

}  // namespace

TEST(Engine, TempFilesByAgeAndPreference) {
  // The sizes are powers of ten, so a sum tells which files were taken: 110 is hour3 and hour25,
  // 100 is hour25 alone. The limit thus lies between one and three hours, and with oldTempOnly
  // between three and twenty-five.
  struct Case {
    bool oldTempOnly;
    std::int64_t bytes, files;
    Names left;
  } cases[] = {
      {false, 110, 2, {"future", "hour1"}},
      {true, 100, 1, {"future", "hour1", "hour3"}},
  };
  for (const auto& c : cases) {
    Profile p;
    ASSERT_TRUE(oldFile(p.temp("hour1"), 1, 1h));
    ASSERT_TRUE(oldFile(p.temp("hour3"), 10, 3h));
    ASSERT_TRUE(oldFile(p.temp("hour25"), 100, 25h));
    // Changed an hour from now, as after a clock was set back. Under an age limit such a file
    // counts as too young and stays.
    ASSERT_TRUE(oldFile(p.temp("future"), 1000, -1h));
    p.build();
    const AgePolicy policy{c.oldTempOnly};
    const Target& t = *p.find("user-temp");
    expectCounts(run(t, Mode::scan, policy), c.bytes, c.files);
    // The scan left all four files, so the clean below starts from the same tree and must give the
    // same numbers.
    EXPECT_EQ(listNames(p.temp()).size(), 4u);
    expectCounts(run(t, Mode::clean, policy), c.bytes, c.files);
    EXPECT_EQ(listNames(p.temp()), c.left) << c.oldTempOnly;
  }
}

TEST(Engine, DayLimitAndNoLimit) {
  Profile p;
  const std::string download = p.windows("SoftwareDistribution\\Download");
  ASSERT_TRUE(oldFile(download + "\\h23", 1, 23h));
  ASSERT_TRUE(oldFile(download + "\\h25", 10, 25h));
  ASSERT_TRUE(oldFile(p.local("CrashDumps\\now.dmp"), 5, 0ms));
  ASSERT_TRUE(oldFile(p.local("CrashDumps\\future.dmp"), 7, -1h));
  p.build();
  // A limit between 23 and 25 hours: h25 goes with its 10 bytes and h23 stays.
  expectCounts(run(*p.find("win-update"), Mode::clean), 10, 1);
  EXPECT_EQ(listNames(download), Names{"h23"});
  // Without a limit the time of a file is not considered, so the one dated in the future goes too:
  // 5 + 7 = 12 bytes.
  expectCounts(run(*p.find("crash"), Mode::clean), 12, 2);
  EXPECT_EQ(listNames(p.local("CrashDumps")), Names{});
}

// Windows refuses a plain deletion of a file marked read-only, so the engine has to get past the
// mark. This is checked for a folder target and for a files target.
TEST(Engine, ReadOnlyFilesAreDeleted) {
  Profile p;
  ASSERT_TRUE(oldFile(p.temp("ro.txt"), 3, 3h));
  ASSERT_TRUE(testsupport::makeReadOnly(p.temp("ro.txt")));
  ASSERT_TRUE(oldFile(p.sub("cookies\\Cookies"), 4, 0ms));
  ASSERT_TRUE(testsupport::makeReadOnly(p.sub("cookies\\Cookies")));
  p.build();
  expectCounts(run(*p.find("user-temp"), Mode::clean), 3, 1);
  expectCounts(run(filesTarget({p.sub("cookies\\Cookies")}), Mode::clean), 4, 1);
  EXPECT_EQ(listNames(p.temp()), Names{});
  EXPECT_EQ(listNames(p.sub("cookies")), Names{});
}

TEST(Engine, LinksAreNeitherFollowedNorDeleted) {
  Profile p;
  testsupport::TempDir outside;
  // Old enough for any limit, so that age cannot be what saves these files if a link is followed.
  ASSERT_TRUE(oldFile(outside.sub("keep.txt"), 9, 30h));
  ASSERT_TRUE(oldFile(outside.sub("deep\\keep.txt"), 9, 30h));
  // The helper returns an error, which is true on failure. Without a folder link there is nothing
  // to test, so the test is skipped and not failed.
  if (auto e = testsupport::makeDirLink(outside.path(), p.temp("dirlink"))) GTEST_SKIP() << e.text;
  Names links{"dirlink"};
  // A symbolic link can need a right the user lacks. The test then goes on with the folder link
  // alone and expects one name less.
  if (!testsupport::makeSymlink(outside.sub("keep.txt"), p.temp("filelink"))) links.push_back("filelink");
  p.build();
  const Target& t = *p.find("user-temp");
  // Links are passed over without a word: they add nothing to the files, the bytes or the skipped
  // count.
  expectCounts(run(t, Mode::scan), 0, 0);
  expectCounts(run(t, Mode::clean), 0, 0);
  EXPECT_EQ(listNames(p.temp()), links);
  EXPECT_EQ(listNames(outside.path()), (Names{"deep", "keep.txt"}));
  EXPECT_EQ(listNames(outside.sub("deep")), Names{"keep.txt"});
}

TEST(Engine, EmptiedSubFoldersGoByTheirTime) {
  Profile p;
  ASSERT_TRUE(oldFile(p.temp("old\\f"), 1, 3h));
  ASSERT_TRUE(oldFile(p.temp("fresh\\f"), 1, 3h));
  ASSERT_TRUE(oldFile(p.temp("young\\f"), 1, 1h));
  ASSERT_TRUE(oldFile(p.temp("a\\b\\c\\f"), 1, 3h));
  ASSERT_TRUE(makeDir(p.temp("a\\empty")));
  // Set after the files exist, because creating an entry renews the time of its folder. "fresh" is
  // left out on purpose and keeps the time of its creation.
  for (const char* dir : {"old", "young", "a\\b\\c", "a\\b", "a\\empty", "a"})
    ASSERT_TRUE(testsupport::setAge(p.temp(dir), 3h));
  p.build();
  // The files of old, fresh and a\b\c go, one byte each. Deleting a file renews its folder's time
  // as well, so a folder has to be judged by the time it had before the clean, or "old" and "a"
  // would stay.
  expectCounts(run(*p.find("user-temp"), Mode::clean), 3, 3);
  // "fresh" changed within the age limit and "young" still holds a young file.
  EXPECT_EQ(listNames(p.temp()), (Names{"fresh", "young"}));
  EXPECT_EQ(listNames(p.temp("fresh")), Names{});

  // Without an age limit every emptied folder goes, never the target folder itself.
  ASSERT_TRUE(oldFile(p.local("CrashDumps\\x\\y\\f"), 1, 0ms));
  expectCounts(run(*p.find("crash"), Mode::clean), 1, 1);
  EXPECT_EQ(listNames(p.local("CrashDumps")), Names{});
  // A second run over the empty folder finds nothing, and the folder itself is still there
  // afterwards.
  EXPECT_EQ(run(*p.find("crash"), Mode::clean).Files, 0);
  EXPECT_TRUE(platform::exists(p.local("CrashDumps")));
}

TEST(Engine, ATargetPathThatIsNoRealFolderDeletesNothingAndIsSkipped) {
  Profile p;
  testsupport::TempDir outside;
  // A file given where a folder is expected. It is past the age limit of temporary files, so its
  // age would not protect it.
  ASSERT_TRUE(oldFile(p.sub("dumps\\old.dmp"), 8, 3h));
  ASSERT_TRUE(oldFile(outside.sub("keep.txt"), 9, 30h));
  files::PathList paths = {p.sub("dumps\\old.dmp")};
  // Links where this system lets the test make them.
  if (!testsupport::makeDirLink(outside.path(), p.sub("dumps\\dir-link"))) paths.push_back(p.sub("dumps\\dir-link"));
  if (!testsupport::makeSymlink(outside.sub("keep.txt"), p.sub("dumps\\file-link")))
    paths.push_back(p.sub("dumps\\file-link"));
  if (!testsupport::makeSymlink(outside.sub("none"), p.sub("dumps\\dangling"))) paths.push_back(p.sub("dumps\\dangling"));
  // Taken after the links are made, as their number depends on what the system allowed.
  const Names before = listNames(p.sub("dumps"));
  for (const auto& path : paths) {
    for (Mode mode : {Mode::scan, Mode::clean}) {
      // The missing path beside the wrong one adds nothing, so the single skip counted below
      // belongs to the path under test.
      TargetResult r = run(dirsTarget({path, p.sub("missing")}), mode);
      expectCounts(r, 0, 0, 1);
      EXPECT_FALSE(r.Denied) << path;
    }
  }
  EXPECT_EQ(listNames(p.sub("dumps")), before);
  EXPECT_EQ(listNames(outside.path()), Names{"keep.txt"});
}

TEST(Engine, UnsafeAndMissingPathsArePassedOver) {
  Profile p;
  ASSERT_TRUE(oldFile(p.local("f"), 1, 0ms));
  ASSERT_TRUE(oldFile(p.sub("ok\\f"), 2, 0ms));
  // Points ProgramData at the "ok" folder until the test ends, which turns an ordinary folder into
  // a protected one.
  testsupport::ScopedEnv guard("ProgramData", p.sub("ok"));
  // LOCALAPPDATA and ProgramData themselves are protected; a relative path is refused.
  TargetResult r = run(dirsTarget({p.local(""), p.sub("ok"), "ok", p.sub("missing"), ""}), Mode::clean);
  // Refused and missing paths are not counted as skipped, unlike a path that exists but is no real
  // folder.
  expectCounts(r, 0, 0);
  EXPECT_FALSE(r.Denied);
  EXPECT_EQ(listNames(p.local("")), Names{"f"});
}

TEST(Engine, FilesTargetsMatchRegularFilesOnce) {
  Profile p;
  const std::string explorer = p.local("Microsoft\\Windows\\Explorer");
  ASSERT_TRUE(oldFile(explorer + "\\thumbcache_32.db", 10, 0ms));
  ASSERT_TRUE(oldFile(explorer + "\\iconcache_16.db", 20, 0ms));
  ASSERT_TRUE(oldFile(explorer + "\\thumbcache_x.db\\inside", 40, 0ms));  // a folder of that name
  ASSERT_TRUE(oldFile(explorer + "\\other.db", 80, 0ms));
  p.build();
  const Target& thumbs = *p.find("thumbs");
  // expandFiles goes by name, so the folder called thumbcache_x.db is in the list, and the order
  // is that of the target's patterns. The runs below leave the folder out: 10 + 20 = 30 bytes in
  // two files.
  EXPECT_EQ(expandFiles(thumbs), (files::PathList{explorer + "\\thumbcache_32.db", explorer + "\\thumbcache_x.db",
                                                  explorer + "\\iconcache_16.db"}));
  expectCounts(run(thumbs, Mode::scan), 30, 2);
  expectCounts(run(thumbs, Mode::clean), 30, 2);
  EXPECT_EQ(listNames(explorer), (Names{"other.db", "thumbcache_x.db"}));
  EXPECT_EQ(listNames(explorer + "\\thumbcache_x.db"), Names{"inside"});

  // The same file through several patterns, in any letter case, is processed once.
  ASSERT_TRUE(oldFile(p.sub("Net\\Cookies"), 5, 0ms));
  // Three of the patterns lead to the same file and the last to none. The spelling found first is
  // the one returned, and the 5 bytes are counted once.
  Target cookies = filesTarget({p.sub("Net\\Cookies"), p.sub("NET\\COOKIES"), p.sub("Net\\Cook*"), p.sub("Net\\none")});
  EXPECT_EQ(expandFiles(cookies), files::PathList{p.sub("Net\\Cookies")});
  expectCounts(run(cookies, Mode::clean), 5, 1);
}

TEST(Engine, FilesDedupIgnoresLetterCase) {
  // Two names that differ in case only: two files on a case-sensitive file system, one
  // file written twice on Windows. Either way the first spelling found is kept alone.
  testsupport::TempDir dir;
  ASSERT_TRUE(writeFile(dir.sub("C.db")));
  ASSERT_TRUE(writeFile(dir.sub("c.db")));
  EXPECT_EQ(expandFiles(filesTarget({dir.sub("*.db"), dir.sub("C.DB")})), files::PathList{dir.sub("C.db")});
}

TEST(Engine, PermissionDeniedAtATargetPath) {
  Profile p;
  ASSERT_TRUE(oldFile(p.sub("a\\closed\\f"), 1, 0ms));
  ASSERT_TRUE(oldFile(p.sub("a\\open\\f"), 2, 0ms));
  ASSERT_TRUE(oldFile(p.sub("a\\open\\locked\\f"), 4, 0ms));
  const std::string closed = p.sub("a\\closed");
  testsupport::ScopedFault fault([&](Op op, std::string_view name) {
    // The hook is given the full path when a target path is opened and the bare name for a folder
    // inside one, hence the two forms of comparison.
    bool denied = op == Op::openDir && (name == closed || name == "locked");
    return denied ? platform::makeError(Errc::denied, "denied") : platform::Error{};
  });
  Target t = dirsTarget({closed, p.sub("a\\open"), p.sub("a\\missing")});
  for (Mode mode : {Mode::scan, Mode::clean}) {
    TargetResult r = run(t, mode);
    // One closed path marks the whole result as denied, but the paths after it are still worked
    // on: open\f is counted with its 2 bytes.
    EXPECT_TRUE(r.Denied) << static_cast<int>(mode);
    expectCounts(r, 2, 1);  // a folder denied inside a path only skips that folder
  }
  EXPECT_EQ(listNames(p.sub("a\\open")), Names{"locked"});
  // A missing path is not a denied one, so it leaves the mark unset.
  EXPECT_FALSE(run(dirsTarget({p.sub("a\\missing")}), Mode::scan).Denied);
}

TEST(Engine, AFolderThatCannotBeLookedIntoIsToldInBothModes) {
  // The target path a holds f (1 byte) and sub\g (2 bytes); a is listed first, then sub.
  struct Case {
    // How a failure is told depends on its code: denied sets the mark and adds no skip, any other
    // error adds one skip, and notFound does neither because the folder is simply gone. A failure
    // at the root leaves no file to count; one at sub still leaves f.
    Op op;
    bool atRoot;
    Errc code;
    bool denied;
    std::int64_t skipped, files;
  } cases[] = {
      {Op::openDir, true, Errc::denied, true, 0, 0},
      {Op::listDir, true, Errc::denied, true, 0, 0},
      {Op::openDir, true, Errc::other, false, 1, 0},
      {Op::listDir, true, Errc::other, false, 1, 0},
      {Op::openDir, false, Errc::denied, true, 0, 1},
      {Op::listDir, false, Errc::denied, true, 0, 1},
      {Op::openDir, false, Errc::other, false, 1, 1},
      {Op::listDir, false, Errc::other, false, 1, 1},
      {Op::openDir, false, Errc::notFound, false, 0, 1},  // gone since it was listed
  };
  for (const Case& c : cases) {
    Profile p;
    const std::string a = p.sub("a");
    ASSERT_TRUE(oldFile(a + "\\f", 1, 0ms));
    ASSERT_TRUE(oldFile(a + "\\sub\\g", 2, 0ms));
    const std::string what = (c.op == Op::openDir ? "open " : "list ") + std::string(c.atRoot ? "a" : "sub") + " " +
                             std::to_string(static_cast<int>(c.code));
    for (Mode mode : {Mode::scan, Mode::clean}) {
      // Starts from zero for each mode, since the hook tells the folders apart by the order in
      // which they are listed.
      std::atomic<int> listings{0};
      testsupport::ScopedFault fault([&](Op op, std::string_view name) {
        if (op != c.op) return platform::Error{};
        // A listing is picked by its position, 0 for a and 1 for sub, and an opening by its name.
        // listings only rises while listDir is the operation under test.
        bool hit = op == Op::listDir ? listings++ == (c.atRoot ? 0 : 1) : name == (c.atRoot ? a : "sub");
        return hit ? platform::makeError(c.code, "injected") : platform::Error{};
      });
      TargetResult r = run(dirsTarget({a}), mode);
      EXPECT_EQ(r.Denied, c.denied) << what;
      EXPECT_EQ(r.Skipped, c.skipped) << what;
      EXPECT_EQ(r.Files, c.files) << what;
    }
    // g survives in every case, as sub is never entered. f survives only when the failure is at
    // the root; otherwise the clean has removed it.
    EXPECT_EQ(listNames(a), c.atRoot ? (Names{"f", "sub"}) : Names{"sub"}) << what;
    EXPECT_EQ(listNames(a + "\\sub"), Names{"g"}) << what;
  }
}

TEST(Engine, AFailedDeletionIsSkipped) {
  Profile p;
  ASSERT_TRUE(oldFile(p.temp("stuck.tmp"), 100, 3h));
  ASSERT_TRUE(oldFile(p.temp("sub\\stuck.tmp"), 100, 3h));
  ASSERT_TRUE(oldFile(p.temp("gone.tmp"), 7, 3h));
  // Old enough to be removed, so the file stuck inside is the one reason for the folder to stay.
  ASSERT_TRUE(testsupport::setAge(p.temp("sub"), 3h));
  ASSERT_TRUE(oldFile(p.sub("Network\\Cookies"), 50, 0ms));
  p.build();
  std::atomic<int> attempts{0};
  testsupport::ScopedFault fault([&](Op op, std::string_view name) {
    // Refuses two names and counts those attempts alone; the deletion of gone.tmp goes through.
    if (op != Op::removeFile || (name != "stuck.tmp" && name != "Cookies")) return platform::Error{};
    ++attempts;
    return platform::makeError(Errc::busy, "in use");
  });
  const Target& t = *p.find("user-temp");
  // The fault concerns deletions, so a scan cannot foresee it and counts all three files.
  EXPECT_EQ(run(t, Mode::scan).Files, 3);
  // Only gone.tmp is freed, with 7 bytes. The two stuck files are counted as skipped and not as
  // files.
  expectCounts(run(t, Mode::clean), 7, 1, 2);
  EXPECT_EQ(attempts.load(), 2);  // in use is no reason to try again
  EXPECT_EQ(listNames(p.temp()), (Names{"stuck.tmp", "sub"}));
  expectCounts(run(filesTarget({p.sub("Network\\Cookies")}), Mode::clean), 0, 0, 1);
  EXPECT_EQ(listNames(p.sub("Network")), Names{"Cookies"});
}

TEST(Engine, AFileGoneBeforeItsDeletionCountsAsFreed) {
  Profile p;
  ASSERT_TRUE(oldFile(p.temp("vanishing"), 6, 3h));
  p.build();
  testsupport::ScopedFault fault([](Op op, std::string_view) {
    // Any deletion is answered with "not found", as if another program had been quicker. The space
    // is free either way, so the file counts with its 6 bytes and is not a skip.
    return op == Op::removeFile ? platform::makeError(Errc::notFound, "gone") : platform::Error{};
  });
  expectCounts(run(*p.find("user-temp"), Mode::clean), 6, 1);
}

}  // namespace cleaner

namespace cleaner {
namespace {

// A run under saved rules, read against a catalogue that holds the target.
TargetResult runKeeping(const Target& target, Mode mode, const std::vector<json::Json>& saved) {
  // Rules are read against a catalogue, and this one knows just the given target. A rule naming
  // "other-target" therefore finds nothing to apply to.
  const Catalogue catalogue({target});
  const KeepRules rules = readKeepRules(saved, catalogue);
  testsupport::Counters counters;
  TargetResult r = processTarget(target, mode, {}, Keeper(rules, target), nullptr, counters.sink());
  EXPECT_EQ(counters.files.load(), r.Files);
  EXPECT_EQ(counters.bytes.load(), r.Bytes);
  return r;
}

// Builds a rule in its saved form. "*" as the target stands for any target.
json::Json pathRule(const std::string& target, const std::string& path) {
  return json::Json({{"target", target}, {"path", path}});
}

}  // namespace

TEST(Engine, KeptFilesAndFoldersAreNeitherCountedNorDeleted) {
  Profile p;
  for (const char* f : {"go.tmp", "keep.tmp", "Kept Dir\\a", "Kept Dir\\sub\\b", "other\\go", "other\\notes.log",
                        "other\\deep\\x.log", "gone\\c"})
    ASSERT_TRUE(oldFile(p.temp(f), 10, 3h));
  ASSERT_TRUE(makeDir(p.temp("empty kept")));
  for (const char* dir : {"Kept Dir\\sub", "Kept Dir", "other\\deep", "other", "gone", "empty kept"})
    ASSERT_TRUE(testsupport::setAge(p.temp(dir), 3h));
  const Target temp = dirsTarget({p.temp()});
  // A rule that cannot be read keeps nothing and deletes nothing: the others still hold.
  const std::vector<json::Json> saved = {
      pathRule("test", p.temp("KEEP.tmp")), json::Json(5), pathRule("test", p.temp("kept dir")),
      pathRule("*", p.temp("**\\*.log")),   pathRule("test", "relative\\go.tmp"), pathRule("test", p.temp("empty kept")),
      pathRule("other-target", p.temp("go.tmp"))};
  // Five files are kept: keep.tmp, the two under "Kept Dir", notes.log and x.log. go.tmp, other\go
  // and gone\c remain, 30 bytes in all. Paths and patterns match in any letter case.
  TargetResult scan = runKeeping(temp, Mode::scan, saved);
  expectCounts(scan, 30, 3);
  // Files are what Kept counts: "empty kept" is held by a rule too but adds nothing.
  EXPECT_EQ(scan.Kept, 5);
  EXPECT_EQ(json::Json(scan)["kept"], 5);
  TargetResult clean = runKeeping(temp, Mode::clean, saved);
  expectCounts(clean, 30, 3);
  EXPECT_EQ(clean.Kept, 5);
  // "gone" was emptied and removed, while "other" stays because kept logs are still in it. "empty
  // kept" shows that a rule also protects a folder with nothing inside.
  EXPECT_EQ(listNames(p.temp()), (Names{"Kept Dir", "empty kept", "keep.tmp", "other"}));
  EXPECT_EQ(listNames(p.temp("Kept Dir")), (Names{"a", "sub"}));
  EXPECT_EQ(listNames(p.temp("Kept Dir\\sub")), Names{"b"});
  EXPECT_EQ(listNames(p.temp("other")), (Names{"deep", "notes.log"}));
  EXPECT_EQ(listNames(p.temp("other\\deep")), Names{"x.log"});
  // Without rules the same target goes whole, as before.
  expectCounts(runKeeping(temp, Mode::clean, {}), 50, 5);
  // The folder that a rule had protected goes as well, so nothing from the earlier runs lingers.
  EXPECT_EQ(listNames(p.temp()), Names{});
}

TEST(Engine, AKeptFileOfAFilesTargetStaysWithItsJournal) {
  Profile p;
  for (const char* f : {"Net\\Cookies", "Net\\Cookies-journal", "Old\\Cookies", "Old\\Cookies-journal"})
    ASSERT_TRUE(oldFile(p.sub(f), 10, 0ms));
  // The journals have a pattern of their own, so they reach the engine as separate files and not
  // as a part of their database.
  const Target cookies = filesTarget({p.sub("*\\Cookies"), p.sub("*\\Cookies-journal")});
  // The rule names the database alone, in lower case. Its journal has to stay with it, because a
  // database parted from its journal may be unable to undo an unfinished change.
  TargetResult r = runKeeping(cookies, Mode::clean, {pathRule("test", p.sub("net\\cookies"))});
  expectCounts(r, 20, 2);
  // Both files in Net count as kept, though just one is named by the rule; the pair in Old makes
  // up the 20 bytes that go.
  EXPECT_EQ(r.Kept, 2);
  EXPECT_EQ(listNames(p.sub("Net")), (Names{"Cookies", "Cookies-journal"}));
  EXPECT_EQ(listNames(p.sub("Old")), Names{});
}

}  // namespace cleaner
