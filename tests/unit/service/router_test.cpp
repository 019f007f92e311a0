/*
 * A Router filled with handlers that echo what they were given shows, through the body of each
 * answer, which route was picked and what it passed on. Requests that fit no route are answered by
 * the router itself, with 404 for an unknown path and 405 for a known path with another method.
 * The last test covers the outer split between API and files.
 */
#include <gtest/gtest.h>

#include <string>

#include "service/routing.h"
#include "call.h"

using service::test::call;
using service::test::request;

namespace service {
namespace {

// Each handler answers with its own name, the method it saw and its path values.
Handler named(std::string name) {
  // Holds its own copy of the name, since the handler is stored in a router and called after named
  // has returned.
  return [name](Response& response, const Request& r) {
    response.body = name + " " + r.method;
    for (const auto& [k, v] : r.pathValues) response.body += " " + k + "=" + v;
  };
}

Router testRouter() {
  Router router;
  router.add("GET /api/ping", named("ping"));
  router.add("POST /api/scan", named("scan"));
  router.add("GET /api/job/{name}", named("job"));
  router.add("GET /api/both", named("both-get"));
  router.add("POST /api/both", named("both-post"));
  return router;
}

TEST(Router, PicksTheRouteByMethodAndPath) {
  // A HEAD request is served by the GET route, yet the handler still sees "HEAD" as the method.
  const struct {
    const char* method;
    const char* path;
    const char* body;
  } table[] = {
      {"GET", "/api/ping", "ping GET"},
      {"HEAD", "/api/ping", "ping HEAD"},
      {"POST", "/api/scan", "scan POST"},
      {"GET", "/api/job/scan", "job GET name=scan"},
      {"POST", "/api/both", "both-post POST"},
  };
  const Router router = testRouter();
  for (const auto& c : table) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    Response r = call(router, request(c.method, c.path));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.body, c.body);
  }
}

TEST(Router, UnknownPathsGetThePlainTextNotFound) {
  const Router router = testRouter();
  // {name} takes exactly one segment that isn't empty: "/api/job/" and "/api/job/a/b" both miss.
  // Slashes are neither dropped nor merged, so "/api/ping/" and "/api//ping" miss too.
  for (const char* path : {"/api/nothing", "/api/ping/", "/api/job/", "/api/job/scan/", "/api/job/a/b", "/api",
                           "/api//ping", "", "api/ping"}) {
    SCOPED_TRACE(path);
    Response r = call(router, request("GET", path));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "404 page not found\n");
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    EXPECT_FALSE(r.hasHeader("Allow"));
  }
}

TEST(Router, AnotherMethodGetsMethodNotAllowedWithAllow) {
  // Allow gathers the methods of all routes for the path, and a GET route adds HEAD: for
  // "/api/both" that gives "GET, HEAD, POST". A POST route doesn't, so HEAD on "/api/scan" gets
  // 405.
  const struct {
    const char* method;
    const char* path;
    const char* allow;
  } table[] = {
      {"POST", "/api/ping", "GET, HEAD"},
      {"GET", "/api/scan", "POST"},
      {"HEAD", "/api/scan", "POST"},
      {"DELETE", "/api/both", "GET, HEAD, POST"},
      {"post", "/api/scan", "POST"},  // methods are case-sensitive
  };
  const Router router = testRouter();
  for (const auto& c : table) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    Response r = call(router, request(c.method, c.path));
    EXPECT_EQ(r.status, 405);
    EXPECT_EQ(r.header("Allow"), c.allow);
    EXPECT_EQ(r.body, "Method Not Allowed\n");
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
  }
}

TEST(OuterRouter, SendsOnlyPathsUnderApiToTheApi) {
  const Handler outer = outerRouter(named("api"), named("files"));
  EXPECT_EQ(call(outer, request("GET", "/api/x")).body, "api GET");
  EXPECT_EQ(call(outer, request("PUT", "/api/")).body, "api PUT");
  // The slash after "api" is part of the prefix, so "/api" itself and "/apix/y" go to the files
  // handler.
  for (const char* path : {"/", "/api", "/apix/y", "/js/main.js"}) {
    EXPECT_EQ(call(outer, request("GET", path)).body, "files GET") << path;
  }
}

}  // namespace
}  // namespace service
