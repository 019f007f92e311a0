#include "service/embedded_ui.h"
#include "service/routing.h"

namespace service {

namespace {

std::string_view contentType(std::string_view name) {
  if (name.ends_with(".html")) return "text/html; charset=utf-8";
  if (name.ends_with(".css")) return "text/css; charset=utf-8";
  if (name.ends_with(".js")) return "text/javascript; charset=utf-8";
  if (name.ends_with(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

// The page runs only the program's own scripts and styles, talks only to the program,
// and writes markup only through its one policy ("vantle", ui/js/html.js); no inline
// script or style, and no other site may frame it. Its address carries the access
// token, so it is never sent on as a referrer.
constexpr std::string_view pagePolicy =
    "default-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'; object-src 'none'; "
    "require-trusted-types-for 'script'; trusted-types vantle";

const EmbeddedFile* findFile(std::string_view name) {
  for (const EmbeddedFile& f : embeddedUi()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

}  // namespace

Handler staticFiles() {
  return [](Response& response, const Request& request) {
    response.setHeader("Cache-Control", "no-store");
    response.setHeader("Content-Security-Policy", std::string(pagePolicy));
    response.setHeader("Referrer-Policy", "no-referrer");
    if (request.path == "/index.html") {
      response.setHeader("Location", request.query.empty() ? "./" : "./?" + request.query);
      response.status = 301;
      return;
    }
    const std::string_view path = request.path;
    const EmbeddedFile* file = path == "/"             ? findFile("index.html")
                               : path.starts_with("/") ? findFile(path.substr(1))
                                                       : nullptr;
    if (!file) {
      writeText(response, 404, "404 page not found");
      return;
    }
    response.setHeader("Content-Type", std::string(contentType(file->name)));
    response.body = std::string(file->data);
  };
}

}  // namespace service
