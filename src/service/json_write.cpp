#include "service/json_io.h"

namespace service {

namespace {

void writeBody(Response& response, std::string body) {
  response.setHeader("Content-Type", "application/json");
  response.body = std::move(body);
  response.body += '\n';
}

}  // namespace

void writeJSON(Response& response, const Json& value) {
  response.setHeader("Cache-Control", "no-store");
  writeBody(response, json::encodeJSON(value));
}

void writeOk(Response& response) { writeJSON(response, Json{{"ok", true}}); }

void writeErr(Response& response, int status, const std::string& message) {
  response.status = status;
  writeBody(response, json::encodeJSON(Json{{"error", message}}));
}

}  // namespace service
