/*
 * Handles requests that change the saved state, each as one SavedState::update call, which applies
 * the change and saves under its lock.
 */
#include "service/state.h"

#include <optional>

namespace service {

void handleSettings(Response& response, const Request& request) {
  Json body;
  const bool decoded = readJSON(request, body);
  const Json* oldTempOnly = json::member(body, "oldTempOnly");
  if (!decoded || (oldTempOnly && !oldTempOnly->is_boolean())) {
    writeErr(response, 400, "bad request");
    return;
  }
  // Stays empty when the member is absent; the answer then shows the state with its preference
  // unchanged.
  std::optional<bool> given;
  if (oldTempOnly) given = oldTempOnly->get<bool>();
  // `given` is captured by copy because update may run the change again after this handler has
  // returned.
  const State changed = savedState().update([given](State& s) {
    if (given) s.OldTempOnly = *given;
  });
  writeJSON(response, Json(changed));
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
