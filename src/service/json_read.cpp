/*
 * Decodes a request body into a JSON object, checking its size before parsing; `out` is written
 * only on success.
 */
#include "service/json_io.h"

namespace service {

bool readJSON(const Request& request, Json& out) {
  if (request.bodyTooLarge || request.body.empty() || request.body.size() > maxBodyBytes) return false;
  Json value;
  if (!json::parseFirstJSON(request.body, value)) return false;
  if (value.is_null()) value = Json::object();
  if (!value.is_object()) return false;
  out = std::move(value);
  return true;
}

}  // namespace service
