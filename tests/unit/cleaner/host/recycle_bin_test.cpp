// The Recycle Bin target over a fixture freedesktop trash.
#include <gtest/gtest.h>

#include "cleaner/engine.h"
#include "cleaner/keep.h"
#include "platform/fault.h"
#include "platform/host/drive_map.h"
#include "support/progress.h"
#include "unit/cleaner/profile.h"

using namespace cleaner::test;
using platform::fault::Op;
using testsupport::listNames;
using Names = std::vector<std::string>;

namespace cleaner {
namespace {

// XDG_DATA_HOME pointed at a trash holding 3 items of 1,000 bytes in all.
struct TrashProfile : Profile {
  // The xdg member is set before this body runs, so the variable already points at the trash when
  // build() is called. The sizes add up to 100 + 400 + 500 = 1,000 bytes, and the folder c counts
  // as one item, with its own info entry like the two files.
  TrashProfile() {
    oldFile(sub("data\\Trash\\files\\a.txt"), 100, 1h);
    oldFile(sub("data\\Trash\\files\\b.txt"), 400, 1h);
    oldFile(sub("data\\Trash\\files\\c\\d.txt"), 500, 1h);
    for (const char* item : {"a.txt", "b.txt", "c"})
      testsupport::writeFile(sub(std::string("data\\Trash\\info\\") + item + ".trashinfo"), "[Trash Info]\n");
    build();
  }
  std::string files() const { return sub("data\\Trash\\files"); }
  // The base class is constructed before this member, which is why sub() can be used here. The
  // variable needs the host's form of the path, not the Windows one.
  testsupport::ScopedEnv xdg{"XDG_DATA_HOME", platform::host::hostPath(sub("data")).value()};
};

// Each run gets fresh counters, so the progress reported along the way must add up to exactly what
// the result says, for scans and cleans alike.
TargetResult run(const Profile& p, bool clean) {
  testsupport::Counters counters;
  TargetResult r = processTarget(*p.find("recycle"), clean ? Mode::clean : Mode::scan, {}, Keeper(), nullptr, counters.sink());
  EXPECT_EQ(counters.bytes.load(), r.Bytes);
  EXPECT_EQ(counters.files.load(), r.Files);
  return r;
}

}  // namespace

TEST(RecycleBin, MeasuredThenEmptied) {
  TrashProfile p;
  // The scan goes first and must leave the three items there for the clean to empty.
  TargetResult scan = run(p, false);
  EXPECT_EQ(scan.Bytes, 1000);
  EXPECT_EQ(scan.Files, 3);
  EXPECT_EQ(listNames(p.files()).size(), 3u);
  TargetResult clean = run(p, true);
  EXPECT_EQ(clean.Bytes, 1000);
  EXPECT_EQ(clean.Files, 3);
  EXPECT_EQ(clean.Skipped, 0);
  EXPECT_EQ(listNames(p.files()), Names{});
  EXPECT_EQ(listNames(p.sub("data\\Trash\\info")), Names{});
}

TEST(RecycleBin, AFailedEmptyingSkipsEveryItem) {
  TrashProfile p;
  testsupport::ScopedFault fault([](Op op, std::string_view) {
    return op == Op::emptyRecycleBin
               ? platform::makeError(platform::Errc::other, "could not empty the Recycle Bin (0x80004005)")
               : platform::Error{};
  });
  TargetResult clean = run(p, true);
  EXPECT_EQ(clean.Bytes, 0);
  EXPECT_EQ(clean.Files, 0);
  // Emptying is all or nothing: one failure counts the three items as skipped and reports no bytes
  // freed.
  EXPECT_EQ(clean.Skipped, 3);
  EXPECT_EQ(listNames(p.files()).size(), 3u);
}

TEST(RecycleBin, AnEmptyBinIsNotEmptiedAndAFailedQueryReadsAsEmpty) {
  TrashProfile p;
  testsupport::removeTree(p.sub("data\\Trash"));
  int empties = 0;
  // The fault hook only counts here; it returns no error, so nothing is made to fail.
  testsupport::ScopedFault fault([&](Op op, std::string_view) {
    if (op == Op::emptyRecycleBin) ++empties;
    return platform::Error{};
  });
  TargetResult clean = run(p, true);
  EXPECT_EQ(clean.Bytes + clean.Files + clean.Skipped, 0);
  EXPECT_EQ(empties, 0);

  // The second profile points the variable at its own full trash while the first is still alive.
  TrashProfile q;
  testsupport::ScopedFault failing([](Op op, std::string_view) {
    return op == Op::queryRecycleBin ? platform::makeError(platform::Errc::denied, "no") : platform::Error{};
  });
  TargetResult measured = run(q, false);
  EXPECT_EQ(measured.Bytes + measured.Files, 0);
  // A bin whose query failed counts as having nothing in it, so there is nothing to skip, unlike
  // the failed emptying above, which skips 3.
  EXPECT_EQ(run(q, true).Skipped, 0);
  EXPECT_EQ(listNames(q.files()).size(), 3u);
}

}  // namespace cleaner
