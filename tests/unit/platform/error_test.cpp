#include "platform/error.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::Errc;
using platform::Result;

TEST(Result, TheValueOfASuccessIsThere) {
  Result<std::string> r{"text"};
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r.value(), "text");
  r.value() += "!";
  EXPECT_EQ(std::move(r).value(), "text!");
}

// What a failed call left behind is never read by mistake: the program stops instead.
TEST(ResultDeathTest, TheValueOfAFailureCannotBeRead) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  auto r = platform::fail<std::string>(platform::makeError(Errc::denied, "no"));
  EXPECT_FALSE(r.ok());
  EXPECT_DEATH((void)r.value(), "");
  const auto& view = r;
  EXPECT_DEATH((void)view.value(), "");
}

}  // namespace
