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
  const State changed = savedState().update([&](State& s) {
    if (oldTempOnly) s.OldTempOnly = oldTempOnly->get<bool>();
  });
  writeJSON(response, stateJSON(changed));
}

void handleStatsReset(Response& response, const Request&) {
  savedState().update([](State& s) {
    s.TotalFreed = 0;
    s.Cleans = 0;
    s.LastClean = 0;
  });
  writeOk(response);
}

}  // namespace service
