/*
 * Runs the staticFiles() handler without a server and compares its answers with the embedded files
 * themselves. It covers the path and type of each kind of file, the redirect from index.html, and
 * the 404 for other paths. All three sorts of answer are held to the same page headers.
 */
#include <gtest/gtest.h>

#include <string>

#include "service/embedded_ui.h"
#include "service/routing.h"
#include "version.h"
#include "call.h"

using service::test::call;
using service::test::request;

namespace service {
namespace {

// Gives the expected body straight from the embedded table, so tests hold no copy of the files.
std::string fileData(std::string_view name) {
  for (const EmbeddedFile& f : embeddedUi()) {
    if (f.name == name) return std::string(f.data);
  }
  // ASSERT cannot be used in a function that returns a value, so this records the failure and
  // hands back an empty text.
  ADD_FAILURE() << "no embedded " << name;
  return {};
}

// The page's policy and referrer rule, on every answer of the files.
void expectPageHeaders(const Response& r) {
  EXPECT_EQ(r.header("Cache-Control"), "no-store");
  EXPECT_EQ(r.header("Content-Security-Policy"),
            "default-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'; object-src 'none'; "
            "require-trusted-types-for 'script'; trusted-types vantle");
  EXPECT_EQ(r.header("Referrer-Policy"), "no-referrer");
}

TEST(StaticFiles, ServesEachFileWithItsType) {
  // The query plays no part in choosing the file, and "/" stands for index.html. Neither does the
  // method: POST is served like GET, and the HEAD row expects the full body from the handler.
  const struct {
    const char* method;
    const char* target;
    const char* file;
    const char* type;
  } table[] = {
      {"GET", "/", "index.html", "text/html; charset=utf-8"},
      {"GET", "/?t=0123", "index.html", "text/html; charset=utf-8"},
      {"POST", "/", "index.html", "text/html; charset=utf-8"},
      {"GET", "/js/main.js", "js/main.js", "text/javascript; charset=utf-8"},
      {"GET", "/js/core.js?t=1&x=2", "js/core.js", "text/javascript; charset=utf-8"},
      {"GET", "/app.css", "app.css", "text/css; charset=utf-8"},
      {"HEAD", "/icon.svg", "icon.svg", "image/svg+xml"},
  };
  const Handler files = staticFiles();
  for (const auto& c : table) {
    SCOPED_TRACE(std::string(c.method) + " " + c.target);
    Response r = call(files, request(c.method, c.target));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.header("Content-Type"), c.type);
    expectPageHeaders(r);
    EXPECT_EQ(r.body, fileData(c.file));
    EXPECT_FALSE(r.body.empty());
  }
  // A module script must come as JavaScript, or the browser refuses to run it.
  for (const EmbeddedFile& f : embeddedUi()) {
    // Walks the embedded table, so a script added later is checked without a new row.
    if (!f.name.ends_with(".js")) continue;
    EXPECT_EQ(call(files, request("GET", "/" + std::string(f.name))).header("Content-Type"),
              "text/javascript; charset=utf-8") << f.name;
  }
}

TEST(StaticFiles, ThePageCarriesTheProgramsVersion) {
  const std::string page = fileData("index.html");
  // Looks for the version as the whole text of an element, such as ">v1.2<" for version 1.2; the
  // placeholder must be gone as well.
  EXPECT_NE(page.find(std::string(">v") + build::version + "<"), std::string::npos);
  EXPECT_EQ(page.find("@VANTLE_VERSION@"), std::string::npos);
}

TEST(StaticFiles, IndexRedirectsToTheRootKeepingTheQuery) {
  const Handler files = staticFiles();
  // The location is relative, and the query is carried over unchanged: "/index.html?t=abc" leads
  // to "./?t=abc".
  for (const auto& [target, location] : {std::pair{"/index.html", "./"}, {"/index.html?t=abc", "./?t=abc"}}) {
    Response r = call(files, request("GET", target));
    EXPECT_EQ(r.status, 301) << target;
    EXPECT_EQ(r.header("Location"), location);
    expectPageHeaders(r);
  }
}

TEST(StaticFiles, OtherPathsAreNotFoundAndNotCached) {
  const Handler files = staticFiles();
  // Names must match exactly: a trailing slash, a doubled slash, other letter case or a bare
  // folder name all miss.
  for (const char* path : {"/nothing", "/app.js", "/js/main.js/", "/ui/js/main.js", "/JS/MAIN.JS", "//js/main.js",
                           "/js", "/js/", "/index.html/", "/app", "/favicon.ico"}) {
    SCOPED_TRACE(path);
    Response r = call(files, request("GET", path));
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(r.body, "404 page not found\n");
    EXPECT_EQ(r.header("Content-Type"), "text/plain; charset=utf-8");
    EXPECT_EQ(r.header("X-Content-Type-Options"), "nosniff");
    expectPageHeaders(r);
  }
}

}  // namespace
}  // namespace service
