/*
 * Pins the conversions between UTF-8 and Windows wide text. Going from wide to UTF-8 and back
 * loses nothing, even for unpaired surrogates, while bytes that are not UTF-8 turn into U+FFFD.
 * The two functions for system calls return an optional instead, empty when the text holds a NUL.
 */
#include "platform/windows/wide.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::win::toUtf8;
using platform::win::toWide;
using platform::win::u16;
using platform::win::u16Path;

TEST(WinWide, U16RefusesANulAndGivesALoneTerminatorForEmptyText) {
  // The explicit length keeps the NUL: from the literal alone the string would end after "a" and
  // be accepted.
  EXPECT_FALSE(u16(std::string("a\0b", 3)).has_value());
  EXPECT_FALSE(u16(std::string(1, '\0')).has_value());
  auto empty = u16("");
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->size(), 0u);
  EXPECT_EQ(empty->c_str()[0], L'\0');
  EXPECT_EQ(*u16("C:\\Temp"), L"C:\\Temp");
}

TEST(WinWide, TextsAndNamesRoundTrip) {
  const std::wstring names[] = {
      L"plain.txt",
      L"gr\u00fc\u00dfe \u0436\u0443\u043a \u4e2d\u6587",
      L"emoji \U0001F600 pair",
      std::wstring(L"lone high ") + wchar_t(0xD800) + L" end",
      std::wstring(L"lone low ") + wchar_t(0xDC00),
      std::wstring(1, wchar_t(0xDBFF)) + wchar_t(0xDBFF),  // two highs, no pair
  };
  for (const auto& name : names) EXPECT_EQ(toWide(toUtf8(name)), name);
  EXPECT_EQ(toUtf8(L"\u00e9\U0001F600"), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(toUtf8(std::wstring(1, wchar_t(0xD800))), "\xED\xA0\x80");  // the generalized form
}

TEST(WinWide, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  const std::pair<std::string, std::wstring> cases[] = {
      {"a\xFF" "b", L"a\uFFFDb"},
      {"\xC0\xAF", L"\uFFFD\uFFFD"},          // overlong "/"
      {"\xE2\x82", L"\uFFFD\uFFFD"},          // cut short
      {"\xF4\x90\x80\x80", L"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(toWide(in), want) << in;
}

TEST(WinWide, OnlyLongAbsolutePathsGetTheExtendedPrefix) {
  EXPECT_EQ(*u16Path("C:\\Temp\\x"), L"C:\\Temp\\x");
  EXPECT_EQ(*u16Path("relative\\x"), L"relative\\x");
  std::string deep = "C:\\Temp";
  while (deep.size() < 300) deep += "\\folder";
  // Seven characters grow by seven until deep holds 301. Windows does not resolve "." behind the
  // extended prefix, so that segment has to be gone from the result.
  EXPECT_EQ(*u16Path(deep + "\\.\\f"), L"\\\\?\\" + toWide(deep) + L"\\f");
  // Cutting off "C:" leaves a path that starts with a backslash and can follow the share name.
  EXPECT_EQ(*u16Path("\\\\server\\share" + deep.substr(2)), L"\\\\?\\UNC\\server\\share" + toWide(deep.substr(2)));
  EXPECT_FALSE(u16Path(deep + std::string("\0", 1)).has_value());
}

}  // namespace
