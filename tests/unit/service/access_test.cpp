/*
 * Tests who gets an answer from the service, and the helpers behind that decision. The fixture
 * nests the checks as host, then token for the API, then router, with the static page beside the
 * guarded part. Different bodies and content types for the same status 403 tell which check
 * refused. The remaining tests call the token helpers and the ping handler directly.
 */
#include "service/access.h"

#include <gtest/gtest.h>

#include <string>

#include "service/json_io.h"
#include "service/routing.h"
#include "call.h"
#include "support/fixture.h"

using service::test::call;
using service::test::request;

namespace service {
namespace {

constexpr const char* token = "0123456789abcdef0123456789abcdef";

class AccessChecks : public ::testing::Test {
 protected:
  // The order of checks of the real service, with a one-route API.
  Handler root() {
    Router api;
    api.add("GET /api/info", [](Response& response, const Request&) { writeJSON(response, Json{{"ok", true}}); });
    return hostCheck("127.0.0.1:4321", outerRouter(guard(token, api), staticFiles()));
  }

  // An empty host or token leaves its header out, so the "" entries in the tables below stand for
  // a missing header.
  static Request with(std::string method, std::string path, std::string host, std::string xToken) {
    Request r = request(std::move(method), std::move(path));
    if (!host.empty()) r.headers.emplace_back("Host", std::move(host));
    if (!xToken.empty()) r.headers.emplace_back("X-Token", std::move(xToken));
    return r;
  }
};

TEST_F(AccessChecks, HostMustBeTheListenAddressByteForByte) {
  const Handler h = root();
  // Each of these requests carries the right token, so only the host can be the reason for the
  // refusal. Even another spelling of the same port, 04321, or a name for the same machine is
  // turned away.
  for (const char* host : {"localhost:4321", "127.0.0.1", "127.0.0.1:4322", "127.0.0.1:04321", "127.0.0.1:4321.",
                           "127.0.0.1:43210", "[::1]:4321", ""}) {
    for (const char* path : {"/", "/api/info"}) {
      SCOPED_TRACE(std::string(host) + " " + path);
      Response r = call(h, with("GET", path, host, token));
      EXPECT_EQ(r.status, 403);
      EXPECT_EQ(r.body, "forbidden\n");
      EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
      EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
      EXPECT_FALSE(r.hasHeader("Cache-Control"));
    }
  }
  EXPECT_EQ(call(h, with("GET", "/api/info", "127.0.0.1:4321", token)).status, 200);
}

TEST_F(AccessChecks, ApiNeedsTheExactTokenEvenForUnknownPaths) {
  const Handler h = root();
  std::string upper = token;
  // Position 10 holds "a", so this copy differs in case only. The next one differs in its last
  // digit alone, which a comparison that stops early would miss.
  upper[10] = 'A';
  std::string oneOff = token;
  oneOff.back() = 'e';
  for (const std::string& t : {std::string(), upper, oneOff, std::string(token).substr(1), std::string(token) + "0",
                               std::string(token) + " "}) {
    // Without the token an existing and an unknown path get the same answer, so a caller cannot
    // find out which routes there are.
    for (const char* path : {"/api/info", "/api/nothing"}) {
      SCOPED_TRACE("token '" + t + "' " + path);
      Response r = call(h, with("GET", path, "127.0.0.1:4321", t));
      EXPECT_EQ(r.status, 403);
      EXPECT_EQ(r.body, "{\"error\":\"forbidden\"}\n");
      EXPECT_EQ(r.header("Content-Type"), "application/json");
      EXPECT_FALSE(r.hasHeader("Cache-Control"));
    }
  }
  // Header names match without regard to case; with the token the router answers.
  Request lower = with("GET", "/api/info", "127.0.0.1:4321", "");
  lower.headers.emplace_back("x-token", token);
  EXPECT_EQ(call(h, lower).status, 200);
  Response unknown = call(h, with("GET", "/api/nothing", "127.0.0.1:4321", token));
  EXPECT_EQ(unknown.status, 404);
  EXPECT_EQ(unknown.body, "404 page not found\n");
}

TEST_F(AccessChecks, PageNeedsNoToken) {
  Response r = call(root(), with("GET", "/", "127.0.0.1:4321", ""));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
}

TEST(Access, TokenEqualsComparesWholeTexts) {
  EXPECT_TRUE(tokenEquals("", ""));
  EXPECT_TRUE(tokenEquals("abc", "abc"));
  EXPECT_FALSE(tokenEquals("abc", "abd"));
  EXPECT_FALSE(tokenEquals("abc", "ab"));
  EXPECT_FALSE(tokenEquals("ab", "abc"));
  EXPECT_FALSE(tokenEquals("abc", "ABC"));
  // The views carry their lengths, so the difference behind the NUL counts. A comparison of C
  // strings would stop at it and call them equal.
  EXPECT_FALSE(tokenEquals(std::string_view("a\0c", 3), std::string_view("a\0d", 3)));
}

TEST(Access, RandHexGivesFreshLowerCaseDigits) {
  const std::string a = randHex(16);
  const std::string b = randHex(16);
  // The argument counts bytes, and each byte gives two digits: 16 become 32.
  EXPECT_EQ(a.size(), 32u);
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos) << a;
  EXPECT_NE(a, b);
  EXPECT_EQ(randHex(0), "");
}

TEST(Access, DevTokenComesFromTheEnvironment) {
  {
    // The inner block ends this setting before the next one for the same variable is made.
    testsupport::ScopedEnv env("VANTLE_DEV_TOKEN", "");
    EXPECT_EQ(devToken(), "vantle-dev");
  }
  testsupport::ScopedEnv env("VANTLE_DEV_TOKEN", "my-token");
  EXPECT_EQ(devToken(), "my-token");
}

TEST(Access, PingMovesTheLastPingForward) {
  lastPing().store(1);
  Response r = call(handlePing, request("GET", "/api/ping"));
  EXPECT_EQ(r.body, "{\"ok\":true}\n");
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  // The time is kept in nanoseconds since 1970. A present-day value in milliseconds is near 1.7
  // million million, far below this bound, so a wrong unit fails here.
  EXPECT_GT(lastPing().load(), 1'600'000'000'000'000'000);
  // The last ping is shared by the process, so it goes back to 0, which means no ping yet.
  lastPing().store(0);
}

}  // namespace
}  // namespace service
