/*
 * Decodes JSON text and reads typed members out of the result. Both parse functions scan the
 * nesting depth before nlohmann sees the text, and they assign out only on success. The typed
 * readers go through member(), which treats null like absence, so a caller can preset out with a
 * default.
 */
#include <limits>
#include <sstream>

#include "json/json.h"
#include "platform/text.h"

namespace json {

namespace {

// Far deeper than any request or state file; each level costs the parser memory.
constexpr int maxDepth = 64;

// Whether the first value of `text` nests arrays and objects no deeper than maxDepth.
bool shallowEnough(std::string_view text) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') {
        // Skips the escaped character, so that an escaped quote does not end the string.
        ++i;
      } else if (c == '"') {
        inString = false;
      }
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      // At depth 0 the first value is complete, and brackets after it do not count. A stray
      // closing bracket also ends the scan and is left to the parser.
      if (--depth <= 0) return true;
    }
  }
  return true;
}

}  // namespace

bool parseJSON(std::string_view text, Json& out) {
  if (!shallowEnough(text)) return false;
  Json value = Json::parse(text, nullptr, false);
  if (value.is_discarded()) return false;
  out = std::move(value);
  return true;
}

bool parseFirstJSON(std::string_view text, Json& out) {
  if (!shallowEnough(text)) return false;
  std::istringstream in{std::string(text)};
  Json value;
  try {
    // The stream form stops after the first value.
    in >> value;
  } catch (const Json::exception&) {
    return false;
  }
  out = std::move(value);
  return true;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const Json* found = nullptr;
  if (auto it = object.find(key); it != object.end()) {
    found = &*it;
  } else {
    const std::string* foundKey = nullptr;
    for (auto it = object.begin(); it != object.end(); ++it) {
      // For the key "name", "NAME" wins over "Name", because "A" sorts before "a" in byte order.
      if (platform::equalFold(it.key(), key) && (!foundKey || it.key() < *foundKey)) {
        foundKey = &it.key();
        found = &*it;
      }
    }
  }
  return found && !found->is_null() ? found : nullptr;
}

bool memberBool(const Json& object, std::string_view key, bool& out) {
  const Json* m = member(object, key);
  if (!m) return true;
  if (!m->is_boolean()) return false;
  out = m->get<bool>();
  return true;
}

bool memberInt(const Json& object, std::string_view key, std::int64_t& out) {
  const Json* m = member(object, key);
  if (!m) return true;
  if (m->is_number_unsigned()) {
    auto v = m->get<std::uint64_t>();
    // The parser holds non-negative integers as unsigned. 9223372036854775808 is one above the
    // limit and would not fit the signed type.
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(v);
    return true;
  }
  // Negative integers pass here; 1.0 is held as floating point and is refused.
  if (!m->is_number_integer()) return false;
  out = m->get<std::int64_t>();
  return true;
}

bool memberString(const Json& object, std::string_view key, std::string& out) {
  const Json* m = member(object, key);
  if (!m) return true;
  if (!m->is_string()) return false;
  out = m->get<std::string>();
  return true;
}

}  // namespace json
