/*
 * Drives the program's complete request handler in memory, without a socket. Requests pass the
 * host check, then the token check for API paths, and only then reach a route, so the status and
 * body show which stage answered. The time of the last ping is shared by the whole process, which
 * is why it is reset around each of the route tests.
 */
#include "program/routes.h"

#include <gtest/gtest.h>

#include <string>

#include "service/access.h"
#include "program/elevate.h"
#include "platform/system.h"

namespace program {
namespace {

class Routes : public ::testing::Test {
 protected:
  static constexpr const char* token = "0123456789abcdef0123456789abcdef";
  // Declared before root, which is given its address: members are built in this order and
  // destroyed in reverse, so the catalogue outlives the handler.
  cleaner::Catalogue catalogue;
  service::Handler root = routes({token, "127.0.0.1:4321", &catalogue});

  void SetUp() override { service::lastPing().store(0); }
  void TearDown() override { service::lastPing().store(0); }

  // The parameter hides the member of the same name, hence the qualified default. An empty token
  // leaves the header out altogether instead of sending it blank.
  service::Response call(const std::string& method, const std::string& path,
                const std::string& host = "127.0.0.1:4321", const std::string& token = Routes::token) {
    service::Request request;
    request.method = method;
    request.path = path;
    request.headers = {{"Host", host}};
    if (!token.empty()) request.headers.emplace_back("X-Token", token);
    service::Response response;
    root(response, request);
    return response;
  }
};

// Every route of the table. Asking with the other method shows that the route is there
// without running it.
TEST_F(Routes, EachApiRouteAnswersItsMethodOnly) {
  const struct {
    const char* method;
    const char* path;
  } table[] = {
      {"GET", "/api/ping"},
      {"GET", "/api/info"},
      {"GET", "/api/targets"},
      {"POST", "/api/scan"},
      {"POST", "/api/clean"},
      {"GET", "/api/job/scan"},
      {"GET", "/api/startup"},
      {"POST", "/api/startup/toggle"},
      {"POST", "/api/startup/reveal"},
      {"GET", "/api/disk/drives"},
      {"POST", "/api/disk/scan"},
      {"POST", "/api/disk/reveal"},
      {"POST", "/api/disk/recycle"},
      {"GET", "/api/disk/map"},
      {"POST", "/api/settings"},
      {"POST", "/api/stats/reset"},
      {"POST", "/api/admin/restart"},
  };
  for (const auto& route : table) {
    SCOPED_TRACE(std::string(route.method) + " " + route.path);
    // One side must be a std::string, since comparing two char pointers would compare addresses
    // and not the text.
    service::Response r = call(route.method == std::string("GET") ? "POST" : "GET", route.path);
    EXPECT_EQ(r.status, 405);
    EXPECT_NE(r.header("Allow").find(route.method), std::string::npos) << r.header("Allow");
  }
  // An unknown path gives 404, so the 405 answers above do prove that those routes exist.
  EXPECT_EQ(call("GET", "/api/nothing").status, 404);
}

TEST_F(Routes, ChecksComeBeforeHandlers) {
  // The token is right here, so the refusal is the host check's, in plain text. The token check
  // answers in JSON.
  EXPECT_EQ(call("GET", "/api/ping", "localhost:4321").body, "forbidden\n");
  EXPECT_EQ(call("GET", "/", "localhost:4321").status, 403);
  EXPECT_EQ(call("GET", "/api/ping", "127.0.0.1:4321", "").body, "{\"error\":\"forbidden\"}\n");
  // Refused pings must leave no trace, or a stranger's requests could keep the program running.
  EXPECT_EQ(service::lastPing().load(), 0);

  service::Response ping = call("GET", "/api/ping");
  EXPECT_EQ(ping.status, 200);
  EXPECT_EQ(ping.body, "{\"ok\":true}\n");
  EXPECT_NE(service::lastPing().load(), 0);

  EXPECT_EQ(call("GET", "/", "127.0.0.1:4321", "").status, 200);
  // A known job answers even though none was started.
  EXPECT_EQ(call("GET", "/api/job/disk").status, 200);
  EXPECT_EQ(call("GET", "/api/job/other").status, 404);
  EXPECT_EQ(call("GET", "/api/targets").body, "[]\n") << "the catalogue given, empty here";
}

TEST(Elevate, RefusedWhenAlreadyElevated) {
  if (!platform::isElevated()) GTEST_SKIP() << "would start an elevated instance";
  service::Response r;
  // Called directly, without the host and token checks.
  handleElevate(r, service::Request{});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.body, "{\"error\":\"Vantle is already running as administrator.\"}\n");
}

}  // namespace
}  // namespace program
