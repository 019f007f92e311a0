#include "json/json.h"

namespace json {

namespace {

// Characters that are harmless in JSON but not in HTML or in a script: "<", ">", "&",
// and the two line separators that end a JavaScript string. They occur in the encoded
// text only inside strings, so the whole text can be rewritten.
std::string escapeForHtml(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (std::size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string encode(const Json& value, int indent) {
  return escapeForHtml(value.dump(indent, ' ', false, nlohmann::detail::error_handler_t::replace));
}

}  // namespace

std::string encodeJSON(const Json& value) { return encode(value, -1); }
std::string encodeJSONIndented(const Json& value) { return encode(value, 2); }

}  // namespace json
