// A file held open without delete sharing cannot be deleted, counts as skipped and stays
// as it was, read-only attribute included.
#include <gtest/gtest.h>
#include <windows.h>

#include "cleaner/engine.h"
#include "cleaner/keep.h"
#include "support/progress.h"
#include "unit/cleaner/profile.h"

namespace cleaner {

using namespace cleaner::test;

TEST(LockedFile, CountsAsSkippedAndStaysAsItWas) {
  Profile p;
  ASSERT_TRUE(oldFile(p.temp("locked.tmp"), 100, 3h));
  // Windows refuses to delete a read-only file while the attribute is set. A clean that lifts it
  // first has to put it back when the deletion fails, which the last check looks at.
  ASSERT_TRUE(testsupport::makeReadOnly(p.temp("locked.tmp")));
  ASSERT_TRUE(oldFile(p.temp("free.tmp"), 10, 3h));
  p.build();
  std::wstring path;
  for (char c : p.temp("locked.tmp")) path.push_back(static_cast<unsigned char>(c));
  // Reading and writing are shared but FILE_SHARE_DELETE is left out, so deletion fails while the
  // handle is open.
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  testsupport::Counters counters;
  TargetResult r = processTarget(*p.find("user-temp"), Mode::clean, {}, Keeper(), nullptr, counters.sink());
  CloseHandle(h);
  // Just the 10 bytes of free.tmp count as freed; the 100 of the locked file do not.
  EXPECT_EQ(r.Bytes, 10);
  EXPECT_EQ(r.Files, 1);
  EXPECT_EQ(r.Skipped, 1);
  EXPECT_EQ(testsupport::listNames(p.temp()), std::vector<std::string>{"locked.tmp"});
  EXPECT_TRUE(GetFileAttributesW(path.c_str()) & FILE_ATTRIBUTE_READONLY);
}

}  // namespace cleaner
