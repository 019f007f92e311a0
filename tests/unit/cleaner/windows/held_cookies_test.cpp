// Chrome on Windows opens its cookie database sharing it with no one: that database is
// held, and stays as it was.
#include <gtest/gtest.h>
#include <windows.h>

#include "cleaner/cookies.h"
#include "unit/cleaner/cookie_stores.h"

namespace cleaner {

using namespace cleaner::test;

TEST(HeldCookies, ADatabaseOpenedWithoutSharingIsHeld) {
  testsupport::TempDir dir;
  const std::string path = dir.sub("Cookies");
  // The clean is told to keep example.com, so the ads.net cookie would go if the database could be
  // opened.
  ASSERT_TRUE(makeStore(path, Browsers::chromium, {{".example.com", "keep", "1"}, {".ads.net", "go", "2"}}));
  const std::string before = fileBytes(path);
  std::wstring wide;
  for (char c : path) wide.push_back(static_cast<unsigned char>(c));
  // Share mode 0 makes Windows refuse any other opening of the file until this handle is closed.
  HANDLE h = CreateFileW(wide.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  StoreResult scan = processCookieStore(path, {"example.com"}, Mode::scan);
  StoreResult clean = processCookieStore(path, {"example.com"}, Mode::clean);
  // Closed before the checks, because fileBytes and cookiesIn have to open the same file. Both
  // cookies must still be in it, the unwanted one too.
  CloseHandle(h);
  EXPECT_EQ(scan.Outcome, StoreOutcome::held) << scan.Error;
  EXPECT_EQ(clean.Outcome, StoreOutcome::held) << clean.Error;
  EXPECT_EQ(fileBytes(path), before);
  EXPECT_EQ(cookiesIn(path, Browsers::chromium), (std::vector<std::string>{".ads.net go", ".example.com keep"}));
}

}  // namespace cleaner
