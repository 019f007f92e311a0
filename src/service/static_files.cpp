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
