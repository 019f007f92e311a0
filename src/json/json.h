#pragma once
// JSON as every part of the program writes and reads it. A record's JSON is a
// `to_json(json::Json&, const Record&)` beside the record, in the record's namespace:
// nlohmann finds it by argument-dependent lookup, so `json::Json(record)` and
// `j["items"] = records` need nothing more.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace json {

// Members come out in the order they were put in: records in declaration order, and
// objects put together in a handler with their keys in ascending byte order.
using Json = nlohmann::ordered_json;

// Compact JSON with "<", ">", "&" (and U+2028, U+2029) escaped; invalid UTF-8 replaced.
std::string encodeJSON(const Json& value);
// The same, indented by two spaces per level with one member per line.
std::string encodeJSONIndented(const Json& value);

// A list as an array, or null when it is empty (what the answers give for no entries).
template <class T>
Json nullIfEmpty(const std::vector<T>& items) {
  return items.empty() ? Json() : Json(items);
}

// Decodes the whole text as one JSON value; false when it is not one, or nests arrays
// and objects deeper than any real document does.
bool parseJSON(std::string_view text, Json& out);
// Decodes the first JSON value of the text; what follows it is not looked at. False as
// for parseJSON.
bool parseFirstJSON(std::string_view text, Json& out);

// Looks a member up the way records are decoded: the exact key first, then the
// byte-wise smallest key equal to it ignoring letter case. nullptr when absent.
const Json* member(const Json& object, std::string_view key);

// Typed members. Each gives false when the member is present, not null, and of the
// wrong type (for integers also a fraction or a number out of range), leaving `out` as
// it is; an absent or null member leaves `out` as it is and gives true.
bool memberBool(const Json& object, std::string_view key, bool& out);
bool memberInt(const Json& object, std::string_view key, std::int64_t& out);
bool memberString(const Json& object, std::string_view key, std::string& out);

}  // namespace json
