#include "service/state.h"

#include "service/data_dir.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace service {

namespace {

void save(const State& s) {
  const std::string path = statePath();
  const std::string temp = path + ".tmp";
  // The temporary file reaches the disk before it replaces the old one, so a power cut
  // leaves either the old state or the new one, never a torn file.
  if (platform::writeFileDurable(temp, encodeStateFile(s))) return;
  (void)platform::renameReplace(temp, path);  // a failure leaves the old file in place
}

}  // namespace

State SavedState::update(const std::function<void(State&)>& change) {
  std::lock_guard lock(mu_);
  change(state_);
  save(state_);
  return state_;
}

State SavedState::snapshot() const {
  std::lock_guard lock(mu_);
  return state_;
}

void SavedState::replace(State s) {
  std::lock_guard lock(mu_);
  state_ = std::move(s);
}

// Never destroyed: request and job tasks may still use it while the process exits.
SavedState& savedState() {
  static auto& s = *new SavedState;
  return s;
}

std::string statePath() { return platform::joinPath(dataDir(), "state.json"); }

void loadState() {
  State loaded;
  if (auto text = platform::readFile(statePath()); text.ok()) decodeStateFile(text.value, loaded);
  savedState().replace(std::move(loaded));
}

}  // namespace service
