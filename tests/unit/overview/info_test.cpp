/*
 * Seeds registry Run values, a saved service state and a user name, sends one GET through
 * overview::handleInfo and checks the JSON that comes back. Values that differ between machines
 * are compared with a fresh reading from the platform and disk calls, so fixed text is expected
 * just for what the test seeded. The seeding has to come before the call, since the reply is a
 * snapshot of that moment.
 */
#include <gtest/gtest.h>

#include "disk/disk.h"
#include "overview/handlers.h"
#include "platform/sys_info.h"
#include "platform/system.h"
#include "service/state.h"
#include "version.h"
#include "../service/call.h"
#include "../startup/profile.h"

namespace {

using namespace startuptest;
using json::Json;

class Info : public StartupProfile {};

// Keeps the order in which the parsed object yields its members, so comparing the result with a
// vector checks order as well as presence.
std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

TEST_F(Info, PutsTogetherTheSixMembersInKeyOrder) {
  // On has no approval record and Off has one. The reply is expected to count both and to call one
  // of them enabled, which gives enabled 1 and total 2 below.
  ASSERT_TRUE(testsupport::seedRegistry({
      {hkcu, runKey, "On", "REG_SZ", "on.exe"},
      {hkcu, runKey, "Off", "REG_SZ", "off.exe"},
      {hkcu, approvedRun, "Off", "REG_BINARY", "03"},
  }));
  service::State state;
  state.TotalFreed = 5;
  state.LastJunk = 7;
  state.Selected = {{"user-temp", true}};
  service::savedState().replace(state);
  testsupport::ScopedEnv user("USERNAME", "tester");

  auto r = service::test::call(overview::handleInfo, service::test::request("GET", "/api/info"));
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  const Json info = Json::parse(r.body);
  EXPECT_EQ(keysOf(info), (std::vector<std::string>{"admin", "drives", "startup", "state", "system", "version"}));
  EXPECT_EQ(info["version"], build::version);
  EXPECT_EQ(info["admin"], platform::isElevated());
  EXPECT_EQ(info["startup"].dump(), R"({"enabled":1,"total":2})");
  EXPECT_EQ(info["state"].dump(), json::Json(state).dump());
  // Free space moves while other programs write.
  auto roots = [](const Json& drives) {
    std::vector<std::string> out;
    for (const auto& d : drives) out.push_back(d["root"].get<std::string>() + d["label"].get<std::string>());
    return out;
  };
  // Joining root and label leaves the byte counts out of the comparison but still catches a
  // missing, extra or reordered drive.
  EXPECT_EQ(roots(info["drives"]), roots(json::Json(disk::diskList())));

  const Json& system = info["system"];
  EXPECT_EQ(keysOf(system), (std::vector<std::string>{"os", "cpu", "cores", "computer", "user", "memTotal",
                                                      "memFree", "memLoad", "uptimeSec"}));
  EXPECT_EQ(system["user"], "tester");
  EXPECT_EQ(system["os"], platform::sysInfo().OS);
  EXPECT_GT(system["memTotal"].get<std::uint64_t>(), 0u);
}

}  // namespace
