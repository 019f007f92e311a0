#pragma once
// The saved state: lifetime statistics, the last selection and the one preference.
#include <cstdint>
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

// The process's state and the state lock. Take the lock for every read or change, and
// call saveStateLocked() before releasing it after a change.
State& state();
std::mutex& stateLock();

std::string statePath();  // dataDir() joined with "state.json"
void loadState();          // once, at start-up, before the server runs
void saveStateLocked();    // failures leave the old file in place
State stateSnapshot();     // a copy taken under the lock

OrderedJson stateJSON(const State& s);     // members in field order
std::string encodeStateFile(const State& s);  // the exact bytes of "state.json"
// Takes what it can from the text of "state.json" into `s`: nothing when the text is
// not a JSON object, and every member of the right type otherwise.
void decodeStateFile(const std::string& text, State& s);

void handleSettings(Response& response, const Request& request);
void handleStatsReset(Response& response, const Request& request);

}  // namespace service
