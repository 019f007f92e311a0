#include "platform/text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LowerCase, MapsLettersOfCommonScripts) {
  const std::pair<std::string, std::string> cases[] = {
      {"", ""},
      {"Hello, WORLD 123", "hello, world 123"},
      {"\u00C0\u00C9\u00D6\u00D8\u00DE", "\u00E0\u00E9\u00F6\u00F8\u00FE"},  // Latin-1 letters
      {"\u00D7\u00DF\u00F7", "\u00D7\u00DF\u00F7"},  // multiplication sign, sharp s, division sign
      {"\u0100\u0141\u017D\u0178", "\u0101\u0142\u017E\u00FF"},  // Latin Extended-A
      {"\u0130", "i"},
      {"\u0391\u0392\u0393\u03A3\u0386\u038F", "\u03B1\u03B2\u03B3\u03C3\u03AC\u03CE"},  // Greek
      {"\u041F\u0420\u0418\u0412\u0415\u0422 \u0401\u0402", "\u043F\u0440\u0438\u0432\u0435\u0442 \u0451\u0452"},
      {"\u0531", "\u0561"},  // Armenian
      {"\uFF21", "\uFF41"},  // full-width A
      {"\u65E5\u672C", "\u65E5\u672C"},  // no case
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(platform::lowerCase(in), want) << in;
}

TEST(LowerCase, KeepsBytesThatAreNotValidUtf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xFF\xFE" "AB", "\xFF\xFE" "ab"},
      {"A\xC3", "a\xC3"},                          // cut-off sequence
      {"\xC3(", "\xC3("},                          // lead byte without continuation
      {"\x80Z", "\x80z"},                          // stray continuation byte
      {"\xC1\x81", "\xC1\x81"},                    // overlong 'A'
      {"\xC0\xAF", "\xC0\xAF"},                    // overlong '/'
      {"\xE0\x80\xAF", "\xE0\x80\xAF"},            // overlong '/', three bytes
      {"\xF4\x90\x80\x80", "\xF4\x90\x80\x80"},    // above U+10FFFF
      {"\xED\xA0\x80", "\xED\xA0\x80"},            // a surrogate
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(platform::lowerCase(in), want) << testing::PrintToString(in);
}

TEST(EqualFold, IgnoresLetterCaseOnly) {
  EXPECT_TRUE(platform::equalFold("C:\\Users\\\u00C9MILE", "c:\\users\\\u00E9mile"));
  EXPECT_TRUE(platform::equalFold("\u0418\u0432\u0430\u043D", "\u0438\u0412\u0410\u041D"));
  EXPECT_FALSE(platform::equalFold("C:\\Users\\a", "C:\\Users\\b"));
  EXPECT_FALSE(platform::equalFold("\xC1\x81", "a"));  // an overlong 'A' is not 'a'
}

}  // namespace
