/*
 * Checks how Windows error numbers become the platform's own codes and texts. Native statuses and
 * Win32 codes are both covered, along with numbers for which the system has no message.
 */
#include "platform/windows/error.h"

#include <windows.h>

#include <gtest/gtest.h>

namespace {

using platform::Errc;

TEST(WinError, NativeStatusesMapThroughTheirWin32Codes) {
  const std::pair<std::uint32_t, Errc> cases[] = {
      {0xC0000034, Errc::notFound},  // STATUS_OBJECT_NAME_NOT_FOUND
      {0xC000003A, Errc::notFound},  // STATUS_OBJECT_PATH_NOT_FOUND
      {0xC0000022, Errc::denied},    // STATUS_ACCESS_DENIED
      {0xC0000121, Errc::denied},    // STATUS_CANNOT_DELETE (read-only)
      {0xC0000043, Errc::busy},      // STATUS_SHARING_VIOLATION
      {0xC0000101, Errc::notEmpty},  // STATUS_DIRECTORY_NOT_EMPTY
      {0xC0000103, Errc::notDir},    // STATUS_NOT_A_DIRECTORY
      {0xC0000035, Errc::exists},    // STATUS_OBJECT_NAME_COLLISION
  };
  for (const auto& [status, want] : cases) {
    // The statuses are written as unsigned hex for reading, but the function takes a signed value;
    // the cast keeps the bits.
    auto e = platform::win::ntError(static_cast<std::int32_t>(status));
    EXPECT_EQ(e.code, want) << std::hex << status;
    EXPECT_FALSE(e.text.empty());
    // System messages end with a line break, which must be cut off so that the text can stand
    // inside a longer line.
    EXPECT_NE(e.text.back(), '\n') << e.text;
  }
  EXPECT_FALSE(platform::win::ntError(0));
}

TEST(WinError, CodesWithoutASystemTextStillSaySomething) {
  // The fallback keeps the number, in decimal for Win32 codes and in hex for statuses.
  EXPECT_EQ(platform::win::win32Error(99999).text, "error 99999");
  EXPECT_EQ(platform::win::ntError(static_cast<std::int32_t>(0xC0FFEE01)).text, "NTSTATUS 0xc0ffee01");
  EXPECT_FALSE(platform::win::win32Error(ERROR_SUCCESS));
}

}  // namespace
