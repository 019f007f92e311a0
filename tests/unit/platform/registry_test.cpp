// The five registry calls, on the real registry (Windows build under Wine) and on the
// stand-in (host build) alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "platform/registry.h"
#include "platform/text.h"
#include "support/fixture.h"
#include "support/registry.h"

namespace {

using platform::Errc;
using platform::RegRoot;
using Bytes = std::vector<std::uint8_t>;

constexpr auto hkcu = RegRoot::currentUser;
const std::string testKey = "Software\\VantleTest";

TEST(RegSz, DecodesUtf16UpToTheFirstNul) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      {{0x41, 0, 0x42, 0, 0, 0, 0x43, 0}, "AB"},
      {{0x41, 0, 0x42}, "A"},  // the odd last byte is ignored
      {{0x41}, ""},
      {{}, ""},
      {{0x41, 0, 0x42, 0}, "AB"},                      // no terminator
      {{0x6f, 0, 0x6e, 0, 0, 0, 0x74, 0, 0, 0, 0, 0}, "on"},  // a multi-string's first string
      {{0xe9, 0, 0x3d, 0xd8, 0x00, 0xde}, "\xc3\xa9\xf0\x9f\x98\x80"},  // é and a surrogate pair
      {{0x00, 0xd8, 0x41, 0}, "\xef\xbf\xbd" "A"},     // an unpaired high surrogate
      {{0x00, 0xdc}, "\xef\xbf\xbd"},                  // an unpaired low surrogate
  };
  for (const Case& c : cases) EXPECT_EQ(platform::regSz(c.bytes), c.text) << ::testing::PrintToString(c.bytes);
}

class Registry : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!reg.usable()) GTEST_SKIP() << "changes the real registry: only under Wine";
  }
  testsupport::ScopedRegistry reg{{{hkcu, testKey}}};
};

TEST_F(Registry, SetBinaryCreatesTheKeyPathAndReplacesTheValueWhole) {
  const std::string path = testKey + "\\A\\B";
  const Bytes twelve = {3, 0, 0, 0, 0, 0xc0, 0x89, 0x76, 0x45, 0x3c, 0xda, 0x01};
  ASSERT_FALSE(platform::regOpen(hkcu, path, platform::RegAccess::read).ok());
  ASSERT_FALSE(platform::regSetBinary(hkcu, path, "Item", twelve));
  EXPECT_TRUE(platform::regOpen(hkcu, testKey + "\\A", platform::RegAccess::read).ok());

  auto values = platform::regValues(hkcu, path);
  ASSERT_EQ(values.size(), 1u);
  EXPECT_EQ(values[0].name, "Item");
  EXPECT_EQ(values[0].typ, platform::regBinaryType);
  EXPECT_EQ(values[0].data, twelve);

  // Names match without regard to case; the new data replaces the old whole.
  ASSERT_FALSE(platform::regSetBinary(hkcu, path, "ITEM", Bytes{2}));
  ASSERT_FALSE(platform::regSetBinary(hkcu, path, "", Bytes{7, 7}));
  std::map<std::string, Bytes> byName;  // Wine lists values sorted, Windows as written
  for (const auto& v : platform::regValues(hkcu, path)) byName[platform::lowerCase(v.name)] = v.data;
  EXPECT_EQ(byName, (std::map<std::string, Bytes>{{"item", {2}}, {"", {7, 7}}}));  // "": the default value
}

TEST_F(Registry, MissingKeysAndValuesGiveNothing) {
  auto open = platform::regOpen(hkcu, testKey + "\\Nope", platform::RegAccess::read);
  EXPECT_EQ(open.error.code, Errc::notFound);
  EXPECT_FALSE(open.error.text.empty());
  EXPECT_TRUE(platform::regValues(hkcu, testKey + "\\Nope").empty());
  EXPECT_EQ(platform::regString(hkcu, testKey + "\\Nope", "x"), "");
  ASSERT_FALSE(platform::regSetBinary(hkcu, testKey, "there", Bytes{0x41, 0}));
  EXPECT_EQ(platform::regString(hkcu, testKey, "there"), "A");
  EXPECT_EQ(platform::regString(hkcu, testKey, "missing"), "");
}

TEST_F(Registry, ReadsStopAtTheirBounds) {
  // 4096 bytes of text are read; 4098 are too many for one value's text.
  Bytes fits, tooLong, huge(platform::regDataBytes + 1, 1);
  for (int i = 0; i < 2048; ++i) fits.insert(fits.end(), {0x41, 0});
  tooLong = fits;
  tooLong.insert(tooLong.end(), {0x41, 0});
  ASSERT_FALSE(platform::regSetBinary(hkcu, testKey, "fits", fits));
  ASSERT_FALSE(platform::regSetBinary(hkcu, testKey, "tooLong", tooLong));
  ASSERT_FALSE(platform::regSetBinary(hkcu, testKey, "huge", huge));
  ASSERT_FALSE(platform::regSetBinary(hkcu, testKey, "after", Bytes{1}));
  EXPECT_EQ(platform::regString(hkcu, testKey, "fits"), std::string(2048, 'A'));
  EXPECT_EQ(platform::regString(hkcu, testKey, "tooLong"), "");

  // A value too big for the listing is left out; the ones after it are still listed.
  std::vector<std::string> names;
  for (const auto& v : platform::regValues(hkcu, testKey)) names.push_back(v.name);
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"after", "fits", "tooLong"}));
}

TEST_F(Registry, AnInjectedFailureWritesNothing) {
  std::string seen;
  testsupport::ScopedFault fault([&](platform::fault::Op op, std::string_view path) {
    if (op != platform::fault::Op::regWrite) return platform::Error{};
    seen = path;
    return platform::makeError(Errc::denied, "Access is denied.");
  });
  platform::Error e = platform::regSetBinary(hkcu, testKey + "\\F", "v", Bytes{1});
  EXPECT_EQ(e.code, Errc::denied);
  EXPECT_EQ(seen, "HKEY_CURRENT_USER\\" + testKey + "\\F");
  EXPECT_FALSE(platform::regOpen(hkcu, testKey + "\\F", platform::RegAccess::read).ok());
}

}  // namespace
