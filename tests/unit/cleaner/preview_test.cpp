// The preview's lists: written from several threads in any order, paged in each order
// with every file once, the first level of folders summed up, the keep rules applied when
// read, what a scan lists against what a clean deletes, and the store's files removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "cleaner/keep.h"
#include "cleaner/preview.h"
#include "platform/fault.h"
#include "platform/path.h"
#include "support/progress.h"
#include "unit/cleaner/profile.h"

using namespace cleaner::test;
using json::Json;
using Names = std::vector<std::string>;
using testsupport::listNames;

namespace cleaner {
namespace {

// What the test expects of one row. The folder is a number, counted in the order in which the
// folders were given to the recorder.
struct Listed {
  std::string full;
  std::uint32_t folder;
  std::string path;  // below the folder
  std::int64_t size;
  std::int64_t mod;
};

Target target(const std::string& id, files::PathList paths = {}) {
  Target t;
  t.ID = id;
  t.Name = id;
  t.Paths = files::list(std::move(paths));
  return t;
}

// Path order as a person reads a listing: element by element, A to Z in either case.
std::string nameKey(const Listed& f) {
  // The separator becomes \x01, which sorts below any character used in a name, so a folder's
  // contents stay together: build\deep\y.o comes before build\x.o. The folder number leads, and
  // the path in its own case comes last to settle names that differ only in case.
  std::string key = std::to_string(f.folder) + '\x01';
  for (char c : f.path) key += c == '\\' ? '\x01' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key + '\x01' + f.path;
}

// Walks the pages as a caller would and joins them, so a row lost or repeated at a page edge shows
// up in the result. With 20,000 rows and a limit of 997, the last page starts at 19,940 and holds
// 60.
std::vector<PreviewFile> allPages(const PreviewStore& store, const std::string& id, PageRequest request,
                                  const Keeper& keep = {}) {
  std::vector<PreviewFile> out;
  for (request.Offset = 0;; request.Offset += request.Limit) {
    auto page = store.files(id, request, keep);
    if (!page) {
      ADD_FAILURE() << "no list of " << id;
      return out;
    }
    // An offset past the end is brought back to the total.
    EXPECT_EQ(page->Offset, std::min(request.Offset, page->Total));
    for (auto& row : page->Rows) out.push_back(std::move(row));
    // The check for an empty page ends the loop even if the total were wrong.
    if (page->Rows.empty() || request.Offset + request.Limit >= page->Total) return out;
  }
}

std::vector<std::string> fullPaths(const std::vector<PreviewFile>& files) {
  std::vector<std::string> out;
  for (const auto& f : files) out.push_back(f.Full);
  return out;
}

// Each test has its own data folder, removed with the fixture, and its stores go into preview\<id>
// below it.
class Preview : public testing::Test {
 protected:
  // A function that returns a value cannot use ASSERT, so a failure is noted here and null
  // returned for the caller to check.
  std::shared_ptr<PreviewStore> newStore(const std::string& id = "1-test") {
    auto store = PreviewStore::create(data.path(), id);
    EXPECT_TRUE(store.ok()) << store.error.text;
    return store.ok() ? store.value() : nullptr;
  }
  std::string storeFolder(const std::string& id = "1-test") const { return data.sub("preview\\" + id); }

  testsupport::TempDir data;
};

// Twenty thousand files from four threads at once, in two folders: files directly in the
// folders and in 37 sub-folders, sizes and dates with many ties, names in mixed case.
TEST_F(Preview, EveryOrderPagesEveryFileOnce) {
  auto store = newStore();
  ASSERT_TRUE(store);
  auto recorder = store->record(target("big"));
  const std::string roots[] = {"C:\\Users\\me\\Temp", "D:\\Cache"};
  // Registered before the threads start, so C:\Users\me\Temp is folder 0 and D:\Cache is folder 1,
  // matching i % 2 below.
  for (const auto& root : roots) recorder->folder(root);
  constexpr int files = 20000, threads = 4;
  std::vector<Listed> want;
  for (int i = 0; i < files; ++i) {
    const std::uint32_t folder = i % 2;
    // Every fifth file lies directly in its folder. For the others, i % 37 / 2 * 2 rounds down to
    // an even number from 0 to 36. File 7 gives folder 1 and Sub6\f7.tmp, that is
    // D:\Cache\Sub6\f7.tmp.
    const std::string below = i % 5 == 0 ? "" : (i % 3 ? "Sub" : "sub") + std::to_string(i % 37 / 2 * 2);
    const std::string name = (i % 4 ? "f" : "F") + std::to_string(i) + ".tmp";
    const std::string path = below.empty() ? name : below + "\\" + name;
    // File 7 gets size 55433 % 1000 = 433. Over all the files each size occurs 20 times and each
    // date 4 times, so the order among ties is tested on every page.
    want.push_back({roots[folder] + "\\" + path, folder, path, (i * 7919) % 1000, 1700000000000 + (i * 13) % 5000});
  }
  std::vector<std::thread> writers;
  for (int t = 0; t < threads; ++t)
    writers.emplace_back([&, t] {
      // Thread 0 takes 19999, 19995 and so on, thread 3 takes 19996 down to 0, so each file is
      // added once. Going backwards keeps the order of arrival away from the orders asked for
      // later.
      for (int i = files - 1 - t; i >= 0; i -= threads) {
        const Listed& f = want[i];
        // The recorder takes the folder below the root and the file name apart, with an empty
        // string for a file lying directly in the root.
        const auto slash = f.path.rfind('\\');
        recorder->add(f.folder, slash == std::string::npos ? "" : f.path.substr(0, slash),
                      slash == std::string::npos ? f.path : f.path.substr(slash + 1), f.size, f.mod);
      }
    });
  // All writers must be done before finish() takes the recorder they share by reference.
  for (auto& w : writers) w.join();
  store->finish(std::move(recorder));
  ASSERT_EQ(store->targets(), Names{"big"});

  std::vector<Listed> byName = want, bySize = want, byDate = want;
  const auto name = [](const Listed& a, const Listed& b) { return nameKey(a) < nameKey(b); };
  // Name order is sorted first because the other two start from a copy of it. The stable sorts
  // then leave equal sizes and equal dates in name order.
  std::sort(byName.begin(), byName.end(), name);
  std::stable_sort((bySize = byName).begin(), bySize.end(), [](auto& a, auto& b) { return a.size > b.size; });
  std::stable_sort((byDate = byName).begin(), byDate.end(), [](auto& a, auto& b) { return a.mod > b.mod; });
  const auto paths = [](const std::vector<Listed>& list) {
    std::vector<std::string> out;
    for (const auto& f : list) out.push_back(f.full);
    return out;
  };
  // Without the reverse flag, sizes run from the largest, names from A and dates from the newest.
  for (auto [sort, order] : {std::pair{PreviewSort::size, &bySize}, std::pair{PreviewSort::name, &byName},
                             std::pair{PreviewSort::date, &byDate}}) {
    SCOPED_TRACE(static_cast<int>(sort));
    // 997 does not divide 20,000 and so ends on a short page; the limit of 1,000 in the reversed
    // pass ends exactly on a full one.
    const std::vector<PreviewFile> got = allPages(*store, "big", {sort, false, 0, 997, std::nullopt});
    EXPECT_EQ(fullPaths(got), paths(*order));
    // Reversing turns the whole list around, ties included, so equal sizes then run from Z to A.
    // Sorting again with the comparison flipped would leave the ties as they were.
    std::vector<std::string> reversed = paths(*order);
    std::reverse(reversed.begin(), reversed.end());
    EXPECT_EQ(fullPaths(allPages(*store, "big", {sort, true, 0, 1000, std::nullopt})), reversed);
    ASSERT_EQ(got.size(), want.size());
    const Listed& first = (*order)[0];
    EXPECT_EQ(std::tie(got[0].Folder, got[0].Path, got[0].Size, got[0].Mod),
              std::tie(first.folder, first.path, first.size, first.mod));
  }

  // The first level of each folder: its sub-folders, and the files lying in it directly.
  std::map<std::pair<std::uint32_t, std::string>, std::pair<std::int64_t, std::int64_t>> groups;
  for (const auto& f : want) {
    // The first separator here, not the last: only the top folder names the group. Files without
    // one share the group with the empty name, separately for each root.
    const auto slash = f.path.find('\\');
    std::string group = slash == std::string::npos ? "" : f.path.substr(0, slash);
    std::transform(group.begin(), group.end(), group.begin(), ::tolower);
    auto& [count, bytes] = groups[{f.folder, group}];
    ++count;
    bytes += f.size;
  }
  // Two roots with 19 sub-folder names and the nameless group each make 40 groups, so one page of
  // 1,000 holds them all.
  auto page = store->groups("big", {PreviewSort::name, false, 0, 1000, std::nullopt}, {});
  ASSERT_TRUE(page);
  ASSERT_EQ(page->Total, static_cast<std::int64_t>(groups.size()));
  std::int64_t listed = 0;
  for (const PreviewGroup& g : page->Rows) {
    std::string folded = g.Name;
    std::transform(folded.begin(), folded.end(), folded.begin(), ::tolower);
    // at() throws for a group that was not expected, which fails the test.
    const auto& [count, bytes] = groups.at({g.Folder, folded});
    EXPECT_EQ(g.Totals.Files, count) << g.Name;
    EXPECT_EQ(g.Totals.Bytes, bytes) << g.Name;
    // A group's number narrows the file list to that group. The count must match the files
    // actually listed, not only the totals.
    const std::vector<PreviewFile> inside = allPages(*store, "big", {PreviewSort::size, false, 0, 333, g.Group});
    ASSERT_EQ(static_cast<std::int64_t>(inside.size()), count) << g.Name;
    for (const auto& f : inside) {
      EXPECT_EQ(f.Folder, g.Folder);
      // Sub0 and sub0 are one folder, as on Windows.
      std::string in = f.Path.find('\\') == std::string::npos ? "" : f.Path.substr(0, g.Name.size());
      std::transform(in.begin(), in.end(), in.begin(), ::tolower);
      EXPECT_EQ(in, folded);
    }
    EXPECT_TRUE(std::is_sorted(inside.begin(), inside.end(), [](auto& a, auto& b) { return a.Size > b.Size; }));
    listed += count;
  }
  // Together with the equal number of groups, this shows that each file is counted in exactly one
  // of them.
  EXPECT_EQ(listed, files);
  auto bySizeGroups = store->groups("big", {PreviewSort::size, false, 0, 1000, std::nullopt}, {});
  // Comparing with a strict greater-than lets groups of equal size pass in either order.
  EXPECT_TRUE(std::is_sorted(bySizeGroups->Rows.begin(), bySizeGroups->Rows.end(),
                             [](auto& a, auto& b) { return a.Totals.Bytes > b.Totals.Bytes; }));
  auto summary = store->summary("big", {});
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->Totals.Files, files);
  ASSERT_EQ(summary->Folders.size(), 2u);
  EXPECT_EQ(summary->Folders[1].Path, roots[1]);
  EXPECT_EQ(summary->Folders[0].Totals.Files + summary->Folders[1].Totals.Files, files);
  // Each folder counts its own groups, and together they make up the full group list.
  EXPECT_EQ(summary->Folders[0].Groups + summary->Folders[1].Groups, page->Total);
}

TEST_F(Preview, PagesPastTheEndAndUnknownGroupsAreEmpty) {
  auto store = newStore();
  auto recorder = store->record(target("t"));
  recorder->add(recorder->folder("C:\\T"), "", "a", 1, 1);
  store->finish(std::move(recorder));
  // An offset of 5 into a list of one file gives a page without rows, not a missing page.
  EXPECT_EQ(store->files("t", {PreviewSort::size, false, 5, 10, std::nullopt}, {})->Rows.size(), 0u);
  EXPECT_EQ(store->files("t", {PreviewSort::size, true, 0, 10, std::nullopt}, {})->Rows.size(), 1u);
  // An unknown group is an empty list, while an unknown target below gives no page at all. A
  // caller can tell the two apart.
  EXPECT_EQ(store->files("t", {PreviewSort::size, false, 0, 10, 7u}, {})->Total, 0);
  EXPECT_FALSE(store->files("other", {}, {}));
  EXPECT_FALSE(store->summary("other", {}));
}

TEST_F(Preview, RulesStrikeOutFilesAndLeaveThemOutOfTheTotalsWhenRead) {
  auto store = newStore();
  const Target t = target("user-temp");
  auto recorder = store->record(t);
  const std::uint32_t root = recorder->folder("C:\\Temp");
  // Sizes of 100, 20, 3 and 4000 make every sum show which files went into it: 123 can only be the
  // first three.
  recorder->add(root, "", "a.log", 100, 1);
  recorder->add(root, "build", "x.o", 20, 2);
  recorder->add(root, "build\\deep", "y.o", 3, 3);
  recorder->add(root, "other", "z", 4000, 4);
  store->finish(std::move(recorder));
  // The catalogue needs the target in it, or the rules naming user-temp would be refused as having
  // an unknown id.
  const Catalogue catalogue({t});
  const auto keeper = [&](std::vector<Json> saved) { return Keeper(readKeepRules(saved, catalogue), t); };

  EXPECT_EQ(Json(store->summary("user-temp", {})->Totals),
            Json::parse(R"({"files":4,"bytes":4123,"keptFiles":0,"keptBytes":0})"));
  // The first rule keeps both files under build despite its different case; the second, for every
  // item, keeps a.log.
  const Keeper keep = keeper({Json({{"target", "user-temp"}, {"path", "C:\\TEMP\\Build"}}),
                              Json({{"target", "*"}, {"path", "C:\\Temp\\*.log"}})});
  auto summary = store->summary("user-temp", keep);
  // The same list, read with rules: 4 files become 1 left and 3 kept, and 4,123 bytes become 4,000
  // and 123. Kept files are moved out of the main totals, not counted in both.
  EXPECT_EQ(Json(summary->Totals), Json::parse(R"({"files":1,"bytes":4000,"keptFiles":3,"keptBytes":123})"));
  EXPECT_EQ(Json(summary->Folders[0].Totals), Json(summary->Totals));
  const std::vector<PreviewFile> rows = allPages(*store, "user-temp", {PreviewSort::name, false, 0, 10, {}}, keep);
  // Kept files stay in the list, marked with the rule that keeps them, so a reader can see what
  // was spared.
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(Json(rows[0]), Json::parse(R"({"path":"a.log","full":"C:\\Temp\\a.log","folder":0,"size":100,"mod":1,)"
                                       R"("kept":true,"keptBy":{"target":"*","path":"C:\\Temp\\*.log"}})"));
  EXPECT_EQ(rows[1].Path, "build\\deep\\y.o");  // element by element: deep before x.o
  EXPECT_TRUE(rows[2].KeptBy);
  EXPECT_FALSE(rows[3].KeptBy);
  auto groups = store->groups("user-temp", {PreviewSort::size, false, 0, 10, {}}, keep);
  ASSERT_EQ(groups->Rows.size(), 3u);
  // The group's number is not its place on the page: other is 2, yet comes first when sorted by
  // size.
  EXPECT_EQ(Json(groups->Rows[0]),
            Json::parse(R"({"group":2,"folder":0,"name":"other","files":1,"bytes":4000,"keptFiles":0,"keptBytes":0,)"
                        R"("mod":4})"));
  EXPECT_EQ(groups->Rows[1].Name, "");  // a.log, lying in the folder itself
  EXPECT_EQ(groups->Rows[2].Totals.KeptFiles, 2);
  // Other rules, other totals; none, none kept.
  EXPECT_EQ(store->summary("user-temp", keeper({Json({{"target", "user-temp"}, {"path", "C:\\Temp\\other"}})}))
                ->Totals.KeptBytes,
            4000);
  // Reading with rules changes nothing in the store, so without them everything counts again.
  EXPECT_EQ(store->summary("user-temp", {})->Totals.KeptFiles, 0);
}

// What a scan lists, less what the rules keep, is what a clean then deletes.
TEST_F(Preview, AScanListsWhatTheCleanDeletes) {
  testsupport::TempDir outside;  // before the profile's TEMP, so not inside it
  Profile p;
  // Five files of 11 bytes, old enough to be cleaned at 3 hours. One falls under the keep rule
  // below, which leaves 4 files and 44 bytes.
  for (const char* f : {"a.tmp", "b\\c.tmp", "b\\d\\e.tmp", "kept\\f.tmp", "g.log"})
    ASSERT_TRUE(oldFile(p.temp(f), 11, 3h));
  // One hour is too young for the temp item, so this file must appear neither in the list nor
  // among the kept.
  ASSERT_TRUE(oldFile(p.temp("young.tmp"), 5, 1h));
  ASSERT_TRUE(oldFile(outside.sub("linked.txt"), 7, 3h));
  (void)testsupport::makeDirLink(outside.path(), p.temp("link"));  // passed over where it can be made
  p.build();
  const Target& temp = *p.find("user-temp");
  // The rule names the folder, and the file inside it is what gets counted as kept.
  const KeepRules rules = readKeepRules({Json({{"target", "user-temp"}, {"path", p.temp("kept")}})}, p.catalogue);
  auto store = newStore();
  testsupport::Counters counters;
  auto recorder = store->record(temp);
  TargetResult scan = processTarget(temp, Mode::scan, {}, Keeper(rules, temp), recorder.get(), counters.sink());
  // The list can be read only once the recorder has been handed back to the store.
  store->finish(std::move(recorder));
  EXPECT_EQ(scan.Files, 4);
  EXPECT_EQ(scan.Kept, 1);
  std::vector<std::string> listed, kept;
  // A limit of 2 spreads the five rows over three pages, so the comparison with the clean also
  // crosses page edges.
  for (const auto& f : allPages(*store, "user-temp", {PreviewSort::name, false, 0, 2, {}}, Keeper(rules, temp)))
    (f.KeptBy ? kept : listed).push_back(f.Full);
  EXPECT_EQ(listed, (Names{p.temp("a.tmp"), p.temp("b\\c.tmp"), p.temp("b\\d\\e.tmp"), p.temp("g.log")}));
  EXPECT_EQ(kept, Names{p.temp("kept\\f.tmp")});
  // Both leave out the kept file, so the size shown in the preview is the size the scan reported.
  EXPECT_EQ(store->summary("user-temp", Keeper(rules, temp))->Totals.Bytes, scan.Bytes);

  // Cleaning takes no recorder, so the list still describes the state before it and can be checked
  // against the disk.
  TargetResult clean = processTarget(temp, Mode::clean, {}, Keeper(rules, temp), nullptr, counters.sink());
  EXPECT_EQ(clean.Files, 4);
  // Every file listed and not kept is gone; the next loop checks that a kept file, a young one and
  // one behind the link are still there.
  for (const auto& path : listed) EXPECT_FALSE(platform::exists(path)) << path;
  for (const auto& path : {p.temp("kept\\f.tmp"), p.temp("young.tmp"), outside.sub("linked.txt")})
    EXPECT_TRUE(platform::exists(path)) << path;
}

TEST_F(Preview, ARecorderThatCannotWriteGivesNoListAndTheScanGoesOn) {
  auto store = newStore();
  // Only the .rec writes fail. The fault is set once the store exists, so creating the store is
  // not affected.
  testsupport::ScopedFault fault([](platform::fault::Op op, std::string_view path) {
    return op == platform::fault::Op::writeFile && path.ends_with(".rec")
               ? platform::makeError(platform::Errc::other, "disk full")
               : platform::Error{};
  });
  Profile p;
  ASSERT_TRUE(oldFile(p.temp("a.tmp"), 11, 3h));
  p.build();
  testsupport::Counters counters;
  auto recorder = store->record(*p.find("user-temp"));
  // The scan still counts its file: a preview that cannot be written does not stop the measuring.
  EXPECT_EQ(processTarget(*p.find("user-temp"), Mode::scan, {}, {}, recorder.get(), counters.sink()).Files, 1);
  store->finish(std::move(recorder));
  EXPECT_TRUE(store->targets().empty());
  // The recorder's other files are cleared away too, so no part of a list stays behind.
  EXPECT_EQ(listNames(storeFolder()), Names{});
}

TEST_F(Preview, AStoreTakesItsFilesAlongAndTheAbandonedOnesGo) {
  // One left by a Vantle that was killed, and one that a running Vantle holds.
  ASSERT_TRUE(testsupport::writeFile(data.sub("preview\\9-dead\\t-0.rec"), "x"));
  ASSERT_TRUE(testsupport::writeFile(data.sub("preview\\9-dead.lock")));
  // This store stays open for the whole test, so its lock is held while the next store is created
  // and looks for abandoned folders.
  auto held = newStore("8-alive");
  auto recorder = held->record(target("t"));
  recorder->add(recorder->folder("C:\\T"), "", "a", 1, 1);
  held->finish(std::move(recorder));
  {
    auto store = newStore();
    ASSERT_TRUE(store);
    // Creating the store removed the dead folder and its lock file, but left the pair of the store
    // still open.
    EXPECT_EQ(listNames(data.sub("preview")), (Names{"1-test", "1-test.lock", "8-alive", "8-alive.lock"}));
    recorder = store->record(target("t"));
    recorder->add(recorder->folder("C:\\T"), "", "a", 1, 1);
    store->finish(std::move(recorder));
    // A target with no files at all still gets a list, and with it the same three files as any
    // other.
    recorder = store->record(target("u"));
    store->finish(std::move(recorder));
    // The number after the id counts the recordings within the store, so u gets 1 although it is
    // the first list of its own target.
    EXPECT_EQ(listNames(storeFolder()), (Names{"t-0.idx", "t-0.names", "t-0.rec", "u-1.idx", "u-1.names", "u-1.rec"}));
    store->drop("t");
    EXPECT_EQ(store->targets(), Names{"u"});
    EXPECT_EQ(listNames(storeFolder()), (Names{"u-1.idx", "u-1.names", "u-1.rec"}));
  }
  // The last reference to the inner store went at the end of the block, and its folder and lock
  // file went with it.
  EXPECT_EQ(listNames(data.sub("preview")), (Names{"8-alive", "8-alive.lock"}));
  // The store that stayed open still has its list after another one started up, dropped a target
  // of the same name and closed.
  EXPECT_EQ(held->targets(), Names{"t"});
}

}  // namespace
}  // namespace cleaner
