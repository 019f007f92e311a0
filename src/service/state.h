#pragma once
// The saved state: lifetime statistics, the last selection and the one preference.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "service/http.h"
#include "service/json_io.h"

namespace service {

struct State {
  std::int64_t TotalFreed = 0;
  std::int64_t Cleans = 0;
  std::int64_t LastScan = 0;
  std::int64_t LastJunk = 0;
  std::int64_t LastClean = 0;
  std::map<std::string, bool> Selected;
  bool OldTempOnly = false;
};

// The process's saved state behind the state lock. Every change goes through update(),
// which writes "state.json" before the lock is released, so the file never lags behind
// a change another thread has already seen.
class SavedState {
 public:
  // Applies the change and saves; failures to save leave the old file in place. Gives
  // the state after the change.
  State update(const std::function<void(State&)>& change);
  State snapshot() const;  // a copy taken under the lock
  // Sets the state without saving it: loading at start-up, and tests.
  void replace(State s);

 private:
  mutable std::mutex mu_;
  State state_;
};

SavedState& savedState();  // the process's one

std::string statePath();  // dataDir() joined with "state.json"
void loadState();          // once, at start-up, before the server runs

Json stateJSON(const State& s);     // members in field order
std::string encodeStateFile(const State& s);  // the exact bytes of "state.json"
// Takes what it can from the text of "state.json" into `s`: nothing when the text is
// not a JSON object, and every member of the right type otherwise.
void decodeStateFile(const std::string& text, State& s);

void handleSettings(Response& response, const Request& request);
void handleStatsReset(Response& response, const Request& request);

}  // namespace service
