#include <limits>
#include <sstream>

#include "service/json_io.h"
#include "platform/text.h"

namespace service {

bool readJSON(const Request& request, Json& out) {
  if (request.bodyTooLarge || request.body.empty() || request.body.size() > maxBodyBytes) return false;
  std::istringstream in(request.body);
  Json value;
  try {
    // The stream form stops after the first value; whatever follows is not looked at.
    in >> value;
  } catch (const Json::exception&) {
    return false;
  }
  if (value.is_null()) value = Json::object();
  if (!value.is_object()) return false;
  out = std::move(value);
  return true;
}

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const Json* found = nullptr;
  if (auto it = object.find(key); it != object.end()) {
    found = &*it;
  } else {
    for (auto it = object.begin(); it != object.end() && !found; ++it) {
      if (platform::equalFold(it.key(), key)) found = &*it;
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
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
    out = static_cast<std::int64_t>(v);
    return true;
  }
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

}  // namespace service
