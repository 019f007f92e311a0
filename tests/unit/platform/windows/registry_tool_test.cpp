// The registry calls against Windows' own reg.exe, in the Wine test prefix.
#include <gtest/gtest.h>

#include <map>

#include "platform/process.h"
#include "platform/registry.h"
#include "support/registry.h"

namespace {

using platform::RegRoot;
using Bytes = std::vector<std::uint8_t>;

const std::string key = "Software\\VantleRegTool";

// Runs reg.exe to its end and returns its exit status, 0 on success. A start that fails gives -1,
// so the callers' comparison with 0 covers both.
int reg(std::vector<std::string> args) {
  auto p = platform::startProcess("reg.exe", args);
  return p.ok() ? p.value().wait() : -1;
}

TEST(RegistryTool, ValuesThatRegAddsReadBackAndWritesShowInRegQuery) {
  testsupport::ScopedRegistry scope({{RegRoot::currentUser, key}});
  // Must come before the first reg call, since those change the registry directly.
  if (!scope.usable()) GTEST_SKIP() << "changes the real registry: only under Wine";
  const std::string hkcuKey = "HKCU\\" + key;
  ASSERT_EQ(reg({"add", hkcuKey, "/v", "Sz", "/t", "REG_SZ", "/d", "C:\\a b\\c.exe /x", "/f"}), 0);
  ASSERT_EQ(reg({"add", hkcuKey, "/v", "Exp", "/t", "REG_EXPAND_SZ", "/d", "%SystemRoot%\\x.exe", "/f"}), 0);
  ASSERT_EQ(reg({"add", hkcuKey, "/v", "Dw", "/t", "REG_DWORD", "/d", "7", "/f"}), 0);
  // The /ve switch sets the key's default value, which is listed further down under an empty name.
  ASSERT_EQ(reg({"add", hkcuKey, "/ve", "/t", "REG_SZ", "/d", "dflt", "/f"}), 0);

  std::map<std::string, std::pair<std::uint32_t, std::string>> seen;
  for (const auto& v : platform::regValues(RegRoot::currentUser, key))
    seen[v.name] = {v.typ, platform::regSz(v.data)};
  EXPECT_EQ(seen["Sz"], std::make_pair(platform::regSzType, std::string("C:\\a b\\c.exe /x")));
  // The variable must come back unexpanded, with its type kept, so that the value could be written
  // again as it was.
  EXPECT_EQ(seen["Exp"], std::make_pair(platform::regExpandSzType, std::string("%SystemRoot%\\x.exe")));
  // Only the type is compared, because the data is a binary number and not text.
  EXPECT_EQ(seen["Dw"].first, platform::regDwordType);
  EXPECT_EQ(seen[""], std::make_pair(platform::regSzType, std::string("dflt")));
  EXPECT_EQ(platform::regString(RegRoot::currentUser, key, "Exp"), "%SystemRoot%\\x.exe");

  ASSERT_FALSE(platform::regSetBinary(RegRoot::currentUser, key, "Bin", Bytes{3, 0, 0, 0, 0xab, 0xcd}));
  // Reads the bytes back through the test support, so the write is not judged by its own return
  // value alone.
  EXPECT_EQ(testsupport::storedBinary(RegRoot::currentUser, key, "Bin"), (Bytes{3, 0, 0, 0, 0xab, 0xcd}));
}

}  // namespace
