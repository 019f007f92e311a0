/*
 * Converts State to and from the text of its file. Encoding goes through to_json, which the JSON
 * library also calls for Json(s) elsewhere; decoding overlays the members it finds on the State
 * passed in, so absent ones keep their earlier values.
 */
#include "service/state.h"

namespace service {

void to_json(Json& j, const State& s) {
  Json selected = Json::object();
  for (const auto& [id, picked] : s.Selected) selected[id] = picked;
  j = Json{
      {"totalFreed", s.TotalFreed}, {"cleans", s.Cleans},     {"lastScan", s.LastScan},
      {"lastJunk", s.LastJunk},     {"lastClean", s.LastClean}, {"selected", std::move(selected)},
      {"oldTempOnly", s.OldTempOnly},
  };
  // Stored values are written back unchanged, including those of an unexpected kind.
  if (!s.Keep.empty()) j["keep"] = s.Keep;
}

std::string encodeStateFile(const State& s) { return json::encodeJSONIndented(Json(s)); }

bool decodeStateFile(const std::string& text, State& s) {
  Json file;
  if (!json::parseJSON(text, file) || !file.is_object()) return false;
  // A member of the wrong type is skipped; the others are still taken.
  json::memberInt(file, "totalFreed", s.TotalFreed);
  json::memberInt(file, "cleans", s.Cleans);
  json::memberInt(file, "lastScan", s.LastScan);
  json::memberInt(file, "lastJunk", s.LastJunk);
  json::memberInt(file, "lastClean", s.LastClean);
  json::memberBool(file, "oldTempOnly", s.OldTempOnly);
  if (const Json* selected = json::member(file, "selected"); selected && selected->is_object()) {
    for (const auto& [id, picked] : selected->items()) {
      // Checked entry by entry: {"a":true,"b":1} sets "a" and skips "b".
      if (picked.is_boolean()) s.Selected[id] = picked.get<bool>();
    }
  }
  // A null leaves Keep as it was, whereas an empty array clears it.
  if (const Json* keep = json::member(file, "keep"); keep && !keep->is_null()) {
    if (keep->is_array())
      s.Keep.assign(keep->begin(), keep->end());
    else
      s.Keep = {*keep};
  }
  return true;
}

}  // namespace service
