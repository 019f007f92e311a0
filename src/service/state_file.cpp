#include "service/state.h"

namespace service {

Json stateJSON(const State& s) {
  Json selected = Json::object();
  for (const auto& [id, picked] : s.Selected) selected[id] = picked;
  return Json{
      {"totalFreed", s.TotalFreed}, {"cleans", s.Cleans},     {"lastScan", s.LastScan},
      {"lastJunk", s.LastJunk},     {"lastClean", s.LastClean}, {"selected", std::move(selected)},
      {"oldTempOnly", s.OldTempOnly},
  };
}

std::string encodeStateFile(const State& s) { return encodeJSONIndented(stateJSON(s)); }

bool decodeStateFile(const std::string& text, State& s) {
  Json file;
  if (!parseJSON(text, file) || !file.is_object()) return false;
  // A member of the wrong type is skipped; the others are still taken.
  memberInt(file, "totalFreed", s.TotalFreed);
  memberInt(file, "cleans", s.Cleans);
  memberInt(file, "lastScan", s.LastScan);
  memberInt(file, "lastJunk", s.LastJunk);
  memberInt(file, "lastClean", s.LastClean);
  memberBool(file, "oldTempOnly", s.OldTempOnly);
  if (const Json* selected = member(file, "selected"); selected && selected->is_object()) {
    for (const auto& [id, picked] : selected->items()) {
      if (picked.is_boolean()) s.Selected[id] = picked.get<bool>();
    }
  }
  return true;
}

}  // namespace service
