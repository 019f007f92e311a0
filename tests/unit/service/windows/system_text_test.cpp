// Boost's descriptions of system failures reach the user unchanged (the start-up message
// box): like every other text of the program they must be UTF-8, not the ANSI code page,
// or a localised Windows shows replacement characters.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include <boost/system/error_code.hpp>

#include "platform/windows/error.h"

namespace {

TEST(SystemText, BoostDescribesFailuresInTheSameUtf8AsThePlatform) {
  for (DWORD code : {ERROR_ACCESS_DENIED, ERROR_FILE_NOT_FOUND, ERROR_SHARING_VIOLATION, ERROR_INVALID_NAME}) {
    boost::system::error_code ec(static_cast<int>(code), boost::system::system_category());
    std::string want = platform::win::win32Error(code).text;
    if (!want.empty() && want.back() == '.') want.pop_back();  // Boost leaves off the full stop
    EXPECT_EQ(ec.message(), want) << code;
  }
}

}  // namespace
