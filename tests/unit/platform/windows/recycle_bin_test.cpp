// Wine keeps its Recycle Bin as a freedesktop trash under XDG_DATA_HOME, which
// scripts/wine-run.sh points into the prefix's own C: drive. There items can be planted
// and the bin emptied without touching anyone's real trash; elsewhere only the query runs.
#include "platform/recycle_bin.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

#include "platform/entry.h"
#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/windows/wide.h"
#include "support/fixture.h"

namespace {

// The Windows path of Wine's trash folder when it lies in the prefix's C: drive, else "".
std::string winePrefixTrash() {
  HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  using DosName = wchar_t*(__cdecl*)(const char*);
  auto dosName = reinterpret_cast<DosName>(reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")));
  std::string unixData = platform::getEnv("XDG_DATA_HOME");
  if (!dosName || unixData.empty()) return "";
  wchar_t* dos = dosName(unixData.c_str());
  if (!dos) return "";
  std::string path = platform::win::toUtf8(dos);
  HeapFree(GetProcessHeap(), 0, dos);
  if (path.size() < 3 || (path[0] != 'C' && path[0] != 'c') || path[1] != ':') return "";
  return platform::joinPath(path, "Trash");
}

bool plant(const std::string& trash, const std::string& name, std::int64_t size) {
  return testsupport::writeSizedFile(platform::joinPath(trash, "files", name), size) &&
         testsupport::writeFile(platform::joinPath(trash, "info", name + ".trashinfo"),
                                "[Trash Info]\nPath=/tmp/" + name + "\nDeletionDate=2024-05-01T10:00:00\n");
}

TEST(WinRecycleBin, QueryAnswers) {
  auto info = platform::queryRecycleBin();
  ASSERT_TRUE(info.ok()) << info.error.text;
  EXPECT_GE(info.value().size, 0);
  EXPECT_GE(info.value().items, 0);
}

TEST(WinRecycleBin, CountsWhatItHoldsAndEmptiesIt) {
  std::string trash = winePrefixTrash();
  if (trash.empty()) GTEST_SKIP() << "needs the Wine prefix of scripts/wine-run.sh, whose Recycle Bin is its own";
  ASSERT_FALSE(platform::emptyRecycleBin());
  ASSERT_TRUE(plant(trash, "a.txt", 100));
  ASSERT_TRUE(plant(trash, "b.txt", 400));
  ASSERT_TRUE(plant(trash, "c.bin", 500));
  auto full = platform::queryRecycleBin();
  ASSERT_TRUE(full.ok()) << full.error.text;
  EXPECT_EQ(full.value().size, 1000);
  EXPECT_EQ(full.value().items, 3);

  EXPECT_FALSE(platform::emptyRecycleBin());
  auto empty = platform::queryRecycleBin();
  EXPECT_EQ(empty.value().size, 0);
  EXPECT_EQ(empty.value().items, 0);
  EXPECT_FALSE(platform::emptyRecycleBin()) << "emptying an empty bin is no failure";
}

TEST(WinRecycleBin, ListsItsItemsAsTheShellShowsThem) {
  std::string trash = winePrefixTrash();
  if (trash.empty()) GTEST_SKIP() << "needs the Wine prefix of scripts/wine-run.sh, whose Recycle Bin is its own";
  ASSERT_FALSE(platform::emptyRecycleBin());
  ASSERT_TRUE(plant(trash, "a.txt", 100));
  ASSERT_TRUE(plant(trash, "b.bin", 4000));
  auto items = platform::listRecycleBin();
  ASSERT_TRUE(items.ok()) << items.error.text;
  std::sort(items.value().begin(), items.value().end(), [](auto& a, auto& b) { return a.name < b.name; });
  ASSERT_EQ(items.value().size(), 2u);
  // 2024-05-01 10:00 in the prefix's time zone, whichever that is.
  constexpr std::int64_t tenUTC = 1714557600000, day = 86400000;
  for (auto [item, name, size] : {std::tuple{items.value()[0], "a.txt", 100}, std::tuple{items.value()[1], "b.bin", 4000}}) {
    EXPECT_EQ(item.name, name);
    EXPECT_EQ(item.from, "Z:\\tmp");  // Wine's drive of the host's /
    EXPECT_TRUE(item.size == size || item.size == -1) << item.size;  // Wine's shell shows it rounded only
    EXPECT_LT(std::abs(item.deletedMs - tenUTC), day) << item.deletedMs;
  }
  EXPECT_FALSE(platform::emptyRecycleBin());
  auto none = platform::listRecycleBin();
  ASSERT_TRUE(none.ok()) << none.error.text;
  EXPECT_TRUE(none.value().empty());
}

}  // namespace

namespace {

// While a file is held for recycling, no folder on its way can be renamed, so the path the
// shell is given can lead nowhere else; once let go, they can.
TEST(WinRecycleHeld, TheFoldersOnTheWayStayWhereTheyAre) {
  testsupport::TempDir t;
  ASSERT_TRUE(testsupport::writeFile(t.sub("a\\b\\f.bin"), "x"));
  {
    auto held = platform::holdFileBelow(t.path(), "a\\b\\f.bin");
    ASSERT_TRUE(held.ok()) << held.error.text;
    for (const std::string& folder : {t.sub("a\\b"), t.sub("a"), t.path()})
      EXPECT_TRUE(platform::renameReplace(folder, folder + ".x")) << folder;
  }
  EXPECT_FALSE(platform::renameReplace(t.sub("a"), t.sub("a.x")));
}

// The file's own name may still change hands: the file that has it then is left alone.
TEST(WinRecycleHeld, ANameGivenToAnotherFileIsLeftAlone) {
  testsupport::TempDir t;
  ASSERT_TRUE(testsupport::writeSizedFile(t.sub("f.bin"), 10));
  auto held = platform::holdFileBelow(t.path(), "f.bin");
  ASSERT_TRUE(held.ok()) << held.error.text;
  ASSERT_FALSE(platform::renameReplace(t.sub("f.bin"), t.sub("opened.bin")));
  ASSERT_TRUE(testsupport::writeSizedFile(t.sub("f.bin"), 20));
  platform::Error e = platform::recycleFile(held.value());
  EXPECT_EQ(e.code, platform::Errc::denied) << e.text;
  EXPECT_EQ(platform::statPath(t.sub("f.bin"), platform::Follow::no).value().size, 20);
  EXPECT_TRUE(platform::exists(t.sub("opened.bin")));
}

}  // namespace
