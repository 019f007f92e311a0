// Whole-folder listings: what each entry carries, on a folder large enough to take
// several reads, and a listing buffer reused for the next folder; and what kind of entry
// listDir makes of each combination of attributes and reparse tag.
#include "platform/listing.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/fault.h"
#include "support/fixture.h"

namespace {

using platform::ListedEntry;
namespace attr = platform::attr;

std::map<std::string, ListedEntry> listed(const std::string& path, platform::Listing& listing) {
  auto dir = platform::openDir(path, platform::Follow::no);
  EXPECT_TRUE(dir.ok()) << dir.error.text;
  EXPECT_FALSE(platform::listFolder(dir.value(), listing));
  std::map<std::string, ListedEntry> byName;
  for (const ListedEntry& e : listing.entries) byName[std::string(listing.name(e))] = e;
  EXPECT_EQ(byName.size(), listing.entries.size()) << "a name listed twice";
  return byName;
}

TEST(Listing, NamesSizesTimesAndAttributesOfEveryEntry) {
  testsupport::TempDir t;
  // Long names, so that the entries take more than one read on both backends.
  const std::string name = "\xC3\xA9t\xC3\xA9 " + std::string(240, 'n');
  constexpr int count = 500;
  for (int i = 0; i < count; ++i) ASSERT_TRUE(testsupport::writeSizedFile(t.sub(name + std::to_string(i)), i % 7));
  ASSERT_TRUE(testsupport::setModTime(t.sub(name + "7"), 1600000000123));
  ASSERT_TRUE(testsupport::makeDir(t.sub("sub\\inner")));
  platform::Listing listing;
  auto all = listed(t.path(), listing);
  ASSERT_EQ(all.size(), count + 1u);
  for (int i = 0; i < count; ++i) {
    const ListedEntry& e = all[name + std::to_string(i)];
    EXPECT_EQ(e.size, i % 7);
    EXPECT_TRUE(e.known);
    EXPECT_FALSE(e.attrs & (attr::directory | attr::reparsePoint)) << i;
  }
  EXPECT_EQ(all[name + "7"].modMs, 1600000000123);
  EXPECT_TRUE(all["sub"].attrs & attr::directory);
  EXPECT_FALSE(all["sub"].attrs & attr::reparsePoint);
  // The same buffers for the next folder hold only its entries.
  auto sub = listed(t.sub("sub"), listing);
  ASSERT_EQ(sub.size(), 1u);
  EXPECT_EQ(sub.begin()->first, "inner");
}

TEST(Listing, InjectedPlaceholdersAreListedAsDataThatIsNotHere) {
  testsupport::TempDir t;
  ASSERT_TRUE(testsupport::writeSizedFile(t.sub("cloud.docx"), 10));
  ASSERT_TRUE(testsupport::writeSizedFile(t.sub("local.docx"), 10));
  testsupport::ScopedFault fault([](platform::fault::Op op, std::string_view name) {
    return op == platform::fault::Op::placeholder && name == "cloud.docx" ? platform::makeError(platform::Errc::other, "x")
                                                                         : platform::Error{};
  });
  platform::Listing listing;
  auto all = listed(t.path(), listing);
  EXPECT_EQ(all["cloud.docx"].tag, platform::tag::cloud);
  EXPECT_TRUE(all["cloud.docx"].attrs & attr::recallOnDataAccess);
  EXPECT_FALSE(all["local.docx"].attrs & attr::reparsePoint);
}

// The walk enters only what is a folder here and deletes only what is a file: a link, a
// junction or a mount point must never be either.
TEST(EntryKinds, FromAttributesAndReparseTags) {
  using platform::Kind;
  namespace tag = platform::tag;
  constexpr std::uint32_t dir = attr::directory, rp = attr::reparsePoint;
  struct Case {
    const char* what;
    std::uint32_t attrs, tag;
    Kind kind;
    bool isDir, offline;
  } cases[] = {
      {"plain file", attr::normal, 0, Kind::file, false, false},
      {"plain folder", dir, 0, Kind::folder, true, false},
      {"symbolic link to a file", rp, tag::symlink, Kind::link, false, false},
      {"symbolic link to a folder", dir | rp, tag::symlink, Kind::link, false, false},
      {"junction", dir | rp, tag::mountPoint, Kind::link, false, false},
      {"Wine's link to a Unix folder (tag 0)", dir | rp, 0, Kind::link, false, false},
      {"deduplicated file", rp, tag::dedup, Kind::file, false, false},
      {"deduplicated folder", dir | rp, tag::dedup, Kind::special, true, false},
      {"cloud placeholder file", rp | attr::recallOnDataAccess, tag::cloud, Kind::special, false, true},
      {"cloud placeholder folder", dir | rp | attr::recallOnOpen, tag::cloud, Kind::special, true, true},
      {"offline file", attr::offline, 0, Kind::file, false, true},
      {"Unix socket", rp, tag::afUnix, Kind::special, false, false},
      {"device", attr::device, 0, Kind::special, false, false},
  };
  for (const Case& c : cases) {
    ListedEntry e;
    e.attrs = c.attrs;
    e.tag = c.tag;
    e.size = 7;
    e.modMs = 1600000000123;
    const platform::FileInfo info = platform::infoOf(e);
    EXPECT_EQ(info.kind, c.kind) << c.what;
    EXPECT_EQ(info.isDir, c.isDir) << c.what;
    EXPECT_EQ(info.offline, c.offline) << c.what;
    EXPECT_EQ(info.size, 7) << c.what;
    EXPECT_EQ(info.modMs, 1600000000123) << c.what;
  }
}

}  // namespace
