#include "cleaner/handlers.h"

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

#include "cleaner/runs.h"
#include "platform/clock.h"
#include "service/data_dir.h"
#include "service/json_io.h"
#include "service/state.h"
#include "service/ticker.h"

namespace cleaner {

namespace {

// Held around "the other job is idle, so start this one": a scan and a clean never run
// together, even when both are asked for at the same instant.
std::mutex& runStartLock() {
  static std::mutex mu;
  return mu;
}

bool decodeIDs(const service::Request& request, std::vector<std::string>& ids) {
  json::Json body;
  if (!service::readJSON(request, body)) return false;
  const json::Json* list = json::member(body, "ids");
  if (!list || list->is_null()) return true;
  if (!list->is_array()) return false;
  for (const auto& id : *list) {
    if (!id.is_string()) return false;
    ids.push_back(id.get<std::string>());
  }
  return true;
}

void saveSelection(const Catalogue& catalogue, const std::vector<std::string>& ids) {
  std::set<std::string> picked(ids.begin(), ids.end());
  std::map<std::string, bool> choice;
  for (const auto& target : catalogue.targets()) choice[target.ID] = picked.count(target.ID) > 0;
  service::savedState().update([choice = std::move(choice)](service::State& s) {
    for (const auto& [id, on] : choice) s.Selected[id] = on;
  });
}

// The preference as saved now: a change during a run applies from the next target on.
AgePolicy savedPolicy() { return AgePolicy{service::savedState().snapshot().OldTempOnly}; }

// The run holding the clean lock until it has ended.
service::JobFunction holding(platform::FileLock lock, service::JobFunction run) {
  auto held = std::make_shared<platform::FileLock>(std::move(lock));
  return [held, run = std::move(run)](service::Job& job) {
    service::JobOutcome outcome = run(job);
    *held = platform::FileLock();  // free before the job shows as ended
    return outcome;
  };
}

struct Refusal {
  int status = 0;  // 0: the run has started
  std::string message;
};

Refusal startRun(const Catalogue& catalogue, Mode mode, std::vector<std::string> ids) {
  const Refusal busy{409, "Vantle is already busy."};
  service::Job& own = service::job(mode == Mode::clean ? "clean" : "scan");
  service::Job& other = service::job(mode == Mode::clean ? "scan" : "clean");
  std::lock_guard lock(runStartLock());
  if (other.Running()) return busy;
  service::JobFunction run = runTargets(catalogue, mode, std::move(ids));
  if (mode == Mode::clean) {
    const std::string data = service::dataDir();
    auto cleaning = lockCleaning(data);
    if (cleaning.error.code == platform::Errc::busy) return busy;
    if (!cleaning.ok()) return {500, cleanLockProblem(cleaning.error, data)};
    run = holding(std::move(cleaning.value()), std::move(run));
  }
  if (!own.Start(std::move(run))) return busy;
  return {};
}

void handleRun(service::Response& response, const service::Request& request, const Catalogue& catalogue,
               Mode mode) {
  std::vector<std::string> ids;
  if (!readIDs(response, request, catalogue, ids)) return;
  const Refusal refused = startRun(catalogue, mode, std::move(ids));
  if (refused.status != 0) return service::writeErr(response, refused.status, refused.message);
  service::writeOk(response);
}

// Adds what a clean has freed so far to TotalFreed every few seconds while it runs, so
// that a clean that is killed has counted all but its last moments.
class FreedSaver {
 public:
  explicit FreedSaver(const service::Job& job) : job_(job) {}

  // Ends the saving; the bytes it has added.
  std::int64_t stop() {
    ticker_.stop();
    return saved_;
  }

 private:
  void save() {
    const std::int64_t freed = job_.bytes.load(std::memory_order_relaxed) - saved_;
    if (freed == 0) return;
    service::savedState().update([freed](service::State& s) { s.TotalFreed += freed; });
    saved_ += freed;
  }

  const service::Job& job_;
  std::int64_t saved_ = 0;  // the ticker's own until it has stopped
  service::Ticker ticker_{std::chrono::seconds(2), [this] { save(); }};
};

// `counted`: the bytes of this run already in TotalFreed.
void recordRun(const RunResult& result, std::int64_t counted) {
  const std::int64_t now = unixNowMs();
  service::savedState().update([clean = result.Clean, bytes = result.Bytes, counted, now](service::State& s) {
    if (clean) {
      s.TotalFreed += bytes - counted;
      s.Cleans += 1;
      s.LastClean = now;
      s.LastJunk = 0;
    } else {
      s.LastScan = now;
      s.LastJunk = bytes;
    }
  });
}

}  // namespace

bool readIDs(service::Response& response, const service::Request& request, const Catalogue& catalogue,
             std::vector<std::string>& ids) {
  if (!decodeIDs(request, ids) || ids.empty()) {
    ids.clear();
    service::writeErr(response, 400, "Pick at least one item.");
    return false;
  }
  saveSelection(catalogue, ids);
  return true;
}

service::JobFunction runTargets(const Catalogue& catalogue, Mode mode, std::vector<std::string> ids) {
  return [&catalogue, mode, ids = std::move(ids)](service::Job& job) {
    std::optional<FreedSaver> saver;
    if (mode == Mode::clean) saver.emplace(job);
    RunResult run = runIDs(catalogue, mode, ids, savedPolicy, job.progress());
    recordRun(run, saver ? saver->stop() : 0);
    job.SetPhase("done");
    return service::JobOutcome{json::Json(run), ""};
  };
}

void handleTargets(service::Response& response, const service::Request&, const Catalogue& catalogue) {
  const std::map<std::string, bool> selected = service::savedState().snapshot().Selected;
  json::Json out = json::Json::array();
  for (const auto& target : catalogue.targets()) {
    if (!listed(target)) continue;
    json::Json item(target);
    auto saved = selected.find(target.ID);
    item["selected"] = saved != selected.end() ? saved->second : target.Default;
    out.push_back(std::move(item));
  }
  service::writeJSON(response, out);
}

void handleScan(service::Response& response, const service::Request& request, const Catalogue& catalogue) {
  handleRun(response, request, catalogue, Mode::scan);
}

void handleClean(service::Response& response, const service::Request& request, const Catalogue& catalogue) {
  handleRun(response, request, catalogue, Mode::clean);
}

}  // namespace cleaner
