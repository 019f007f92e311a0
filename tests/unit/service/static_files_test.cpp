#include <gtest/gtest.h>

#include <string>

#include "service/embedded_ui.h"
#include "service/routing.h"
#include "call.h"

using service::test::call;
using service::test::request;

namespace service {
namespace {

std::string fileData(std::string_view name) {
  for (const EmbeddedFile& f : embeddedUi()) {
    if (f.name == name) return std::string(f.data);
  }
  ADD_FAILURE() << "no embedded " << name;
  return {};
}

TEST(StaticFiles, ServesTheFourFilesWithTheirTypes) {
  const struct {
    const char* method;
    const char* target;
    const char* file;
    const char* type;
  } table[] = {
      {"GET", "/", "index.html", "text/html; charset=utf-8"},
      {"GET", "/?t=0123", "index.html", "text/html; charset=utf-8"},
      {"POST", "/", "index.html", "text/html; charset=utf-8"},
      {"GET", "/app.js", "app.js", "text/javascript; charset=utf-8"},
      {"GET", "/app.js?t=1&x=2", "app.js", "text/javascript; charset=utf-8"},
      {"GET", "/app.css", "app.css", "text/css; charset=utf-8"},
      {"HEAD", "/icon.svg", "icon.svg", "image/svg+xml"},
  };
  const Handler files = staticFiles();
  for (const auto& c : table) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    Response r = call(files, request(c.method, c.target));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), c.type);
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
    EXPECT_EQ(r.body, fileData(c.file));
    EXPECT_FALSE(r.body.empty());
  }
}

TEST(StaticFiles, IndexRedirectsToTheRootKeepingTheQuery) {
  const Handler files = staticFiles();
  for (const auto& [target, location] : {std::pair{"/index.html", "./"}, {"/index.html?t=abc", "./?t=abc"}}) {
    Response r = call(files, request("GET", target));
    EXPECT_EQ(r.status, 301) << target;
    EXPECT_EQ(r.header("Location"), location);
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
  }
}

TEST(StaticFiles, OtherPathsAreNotFoundAndNotCached) {
  const Handler files = staticFiles();
  for (const char* path : {"/nothing", "/app.js/", "/ui/app.js", "/APP.JS", "//app.js", "/index.html/", "/app",
                           "/favicon.ico"}) {
    SCOPED_TRACE(path);
    Response r = call(files, request("GET", path));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "404 page not found\n");
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    EXPECT_EQ(r.header("Cache-Control"), "no-store");
  }
}

}  // namespace
}  // namespace service
