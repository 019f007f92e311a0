#include "service/state.h"

#include "service/access.h"
#include "service/data_dir.h"
#include "platform/file_lock.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/system.h"

namespace service {

namespace {

// Past this many changes that could not be written (a data folder that never takes a
// write), the oldest count as written, so the list does not grow for ever.
constexpr std::size_t maxUnsaved = 256;

// A name of its own for each save: two writers never write into one temporary file,
// which would let one rename the other's half-written file into place.
std::string tempPath(const std::string& path) {
  return path + "." + std::to_string(platform::processId()) + "-" + randHex(4) + ".tmp";
}

void removeFile(const std::string& path) {
  if (auto dir = platform::openDir(platform::dirName(path), platform::Follow::yes); dir.ok())
    (void)platform::removeFileAt(dir.value(), platform::baseName(path));  // a stray file is harmless
}

// True when the file holds the bytes.
bool save(const std::string& path, const std::string& bytes) {
  const std::string temp = tempPath(path);
  // The temporary file reaches the disk before it replaces the old one, so a power cut
  // leaves either the old state or the new one, never a torn file.
  if (!platform::writeFileDurable(temp, bytes) && !platform::renameReplace(temp, path)) return true;
  removeFile(temp);  // the old file stays in place
  return false;
}

}  // namespace

State SavedState::update(StateChange change) {
  std::lock_guard lock(mu_);
  unsaved_.push_back(std::move(change));
  const std::string path = statePath();
  // Without the lock (a holder hung past the wait, a lock file that cannot be made) the
  // save still goes ahead; its own temporary file keeps the file whole.
  auto between = platform::lockFileWithin(path + ".lock", platform::writeLockWait);
  // Only a file that another process has written since is taken as it stands: what this
  // one made of its own file (changes it could not write) is not undone.
  if (auto text = platform::readFile(path); text.ok() && text.value() != seen_) {
    State onDisk;
    if (decodeStateFile(text.value(), onDisk)) saved_ = std::move(onDisk);
    seen_ = std::move(text.value());
  }
  State next = saved_;
  for (const StateChange& c : unsaved_) c(next);
  if (std::string bytes = encodeStateFile(next); save(path, bytes)) {
    saved_ = next;
    unsaved_.clear();
    seen_ = std::move(bytes);
  } else if (unsaved_.size() > maxUnsaved) {
    unsaved_.front()(saved_);
    unsaved_.pop_front();
  }
  state_ = next;
  return next;
}

State SavedState::snapshot() const {
  std::lock_guard lock(mu_);
  return state_;
}

void SavedState::replace(State s) {
  std::lock_guard lock(mu_);
  unsaved_.clear();
  seen_.clear();
  saved_ = s;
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
  if (auto text = platform::readFile(statePath()); text.ok()) decodeStateFile(text.value(), loaded);
  savedState().replace(std::move(loaded));
}

}  // namespace service
