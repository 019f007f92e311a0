#include "service/state.h"

#include "service/data_dir.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace service {

// Never destroyed: request and job tasks may still use them while the process exits.
State& state() {
  static auto& s = *new State;
  return s;
}

std::mutex& stateLock() {
  static auto& mu = *new std::mutex;
  return mu;
}

std::string statePath() { return platform::joinPath(dataDir(), "state.json"); }

void loadState() {
  State loaded;
  if (auto text = platform::readFile(statePath()); text.ok()) decodeStateFile(text.value, loaded);
  state() = std::move(loaded);
}

void saveStateLocked() {
  const std::string path = statePath();
  const std::string temp = path + ".tmp";
  // The temporary file reaches the disk before it replaces the old one, so a power cut
  // leaves either the old state or the new one, never a torn file.
  if (platform::writeFileDurable(temp, encodeStateFile(state()))) return;
  (void)platform::renameReplace(temp, path);  // a failure leaves the old file in place
}

State stateSnapshot() {
  std::lock_guard lock(stateLock());
  return state();
}

}  // namespace service
