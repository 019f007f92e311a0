#include "service/state.h"

namespace service {

void handleSettings(Response& response, const Request& request) {
  Json body;
  const bool decoded = readJSON(request, body);
  const Json* oldTempOnly = member(body, "oldTempOnly");
  if (!decoded || (oldTempOnly && !oldTempOnly->is_boolean())) {
    writeErr(response, 400, "bad request");
    return;
  }
  State snapshot;
  {
    std::lock_guard lock(stateLock());
    if (oldTempOnly) state().OldTempOnly = oldTempOnly->get<bool>();
    saveStateLocked();
    snapshot = state();
  }
  writeJSON(response, stateJSON(snapshot));
}

void handleStatsReset(Response& response, const Request&) {
  {
    std::lock_guard lock(stateLock());
    State& s = state();
    s.TotalFreed = 0;
    s.Cleans = 0;
    s.LastClean = 0;
    saveStateLocked();
  }
  writeOk(response);
}

}  // namespace service
