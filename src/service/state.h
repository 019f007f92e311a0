#pragma once
// The saved state: lifetime statistics, the last selection, the one preference and the
// keep rules.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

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
  // The cleaner's keep rules as the file holds them, each value as it stands, so that a
  // rule the cleaner cannot read is still written back (the cleaner reads them).
  std::vector<Json> Keep;
};


// A change to the state, such as "TotalFreed += n" or "Selected = ...". It is made to the
// file as it stands when saving (another Vantle may have saved meanwhile), and made again
// at each later save until one succeeds, so it holds what it needs by value.
using StateChange = std::function<void(State&)>;

// The process's saved state behind the state lock. Every change goes through update(),
// which writes "state.json" before the lock is released, so the file never lags behind
// a change another thread has already seen. Between processes a lock file beside it
// ("state.json.lock") keeps each save whole: re-read, change, write.
class SavedState {
 public:
  // Applies the change to the saved file (or, when that cannot be read, to this
  // process's copy) and saves; failures to save leave the old file in place. Gives the
  // state after the change, which snapshot() gives from then on.
  State update(StateChange change);
  State snapshot() const;  // a copy taken under the lock
  // Sets the state without saving it: loading at start-up, and tests.
  void replace(State s);

 private:
  mutable std::mutex mu_;
  State saved_;                      // the file's as last read or written, and changes too old to keep apart
  std::string seen_;                 // the file's bytes as last read or written
  std::deque<StateChange> unsaved_;  // changes the file does not hold yet, oldest first
  State state_;                      // saved_ with the unsaved changes made
};

SavedState& savedState();  // the process's one

std::string statePath();  // dataDir() joined with "state.json"
void loadState();          // once, at start-up, before the server runs

void to_json(Json& j, const State& s);  // members in field order, "keep" only when there are rules
std::string encodeStateFile(const State& s);  // the exact bytes of "state.json"
// Takes what it can from the text of "state.json" into `s`: nothing when the text is
// not a JSON object (and false), and every member of the right type otherwise. A
// "keep" that is no list is one rule (a rule without its brackets, or one to report).
bool decodeStateFile(const std::string& text, State& s);

void handleSettings(Response& response, const Request& request);
void handleStatsReset(Response& response, const Request& request);

}  // namespace service
