/*
 * Fills responses with JSON. Values and ready-encoded text pass through writeEncodedJSON, which
 * forbids caching, while errors go straight to writeBody, where both paths get their content type
 * and line end.
 */
#include "service/json_io.h"

namespace service {

namespace {

void writeBody(Response& response, std::string body) {
  response.setHeader("Content-Type", "application/json");
  response.body = std::move(body);
  response.body += '\n';
}

}  // namespace

void writeJSON(Response& response, const Json& value) { writeEncodedJSON(response, json::encodeJSON(value)); }

void writeEncodedJSON(Response& response, std::string encoded) {
  response.setHeader("Cache-Control", "no-store");
  writeBody(response, std::move(encoded));
}

// Leaves the status as it stands, 200 unless changed before.
void writeOk(Response& response) { writeJSON(response, Json{{"ok", true}}); }

void writeErr(Response& response, int status, const std::string& message) {
  response.status = status;
  writeBody(response, json::encodeJSON(Json{{"error", message}}));
}

}  // namespace service
