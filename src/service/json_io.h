#pragma once
// The answer and request conventions every handler follows.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "service/http.h"

namespace service {

// Records keep their members in declaration order; objects put together in a handler
// use plain json, whose keys come out in ascending byte order.
using OrderedJson = nlohmann::ordered_json;
using Json = nlohmann::json;

// Compact JSON with "<", ">", "&" (and U+2028, U+2029) escaped; invalid UTF-8 replaced.
std::string encodeJSON(const OrderedJson& value);
std::string encodeJSON(const Json& value);
// The same, indented by two spaces per level with one member per line.
std::string encodeJSONIndented(const OrderedJson& value);

// 200, application/json, no-store, the value and a line end.
void writeJSON(Response& response, const OrderedJson& value);
void writeJSON(Response& response, const Json& value);
// The acknowledgement {"ok":true}.
void writeOk(Response& response);
// The status and {"error": message} with a line end; no Cache-Control.
void writeErr(Response& response, int status, const std::string& message);

// Decodes the whole text as one JSON value; false when it is not one, or nests arrays
// and objects deeper than any real document does.
bool parseJSON(std::string_view text, Json& out);

// Decodes the first JSON value of the body (at most 1 MiB) into `out`, which is then
// an object (a body of null decodes as {}, as it does into a record). False for an
// empty, oversized, undecodable or too deeply nested body, and for a value that is not an object.
bool readJSON(const Request& request, Json& out);

// Looks a member up the way records are decoded: the exact key first, then a key
// equal to it ignoring letter case. nullptr when absent.
const Json* member(const Json& object, std::string_view key);

// Typed members. Each gives false when the member is present, not null, and of the
// wrong type (for integers also a fraction or a number out of range), leaving `out` as
// it is; an absent or null member leaves `out` as it is and gives true.
bool memberBool(const Json& object, std::string_view key, bool& out);
bool memberInt(const Json& object, std::string_view key, std::int64_t& out);
bool memberString(const Json& object, std::string_view key, std::string& out);

}  // namespace service
