#pragma once
// The answer and request conventions every handler follows.
#include <string>

#include "json/json.h"
#include "service/answer.h"
#include "service/http.h"

namespace service {

using json::Json;

// 200, application/json, no-store, the value and a line end.
void writeJSON(Response& response, const Json& value);
// The same for a value already encoded by encodeJSON (or put together of its pieces).
void writeEncodedJSON(Response& response, std::string encoded);

// Decodes the first JSON value of the body (at most 1 MiB) into `out`, which is then
// an object (a body of null decodes as {}, as it does into a record). False for an
// empty, oversized, undecodable or too deeply nested body, and for a value that is not an object.
bool readJSON(const Request& request, Json& out);

}  // namespace service
