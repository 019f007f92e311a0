#include "cleaner/runs.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <set>

#include "platform/clock.h"
#include "platform/path.h"
#include "service/data_dir.h"
#include "service/state.h"
#include "cleaner/targets.h"

namespace cleaner {

namespace {

// Held around "the other job is idle, so start this one": a scan and a clean never run
// together, even when both are asked for at the same instant.
std::mutex& runStartLock() {
  static std::mutex mu;
  return mu;
}

bool decodeIDs(const service::Request& request, std::vector<std::string>& ids) {
  service::Json body;
  if (!service::readJSON(request, body)) return false;
  const service::Json* list = service::member(body, "ids");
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
  service::savedState().update([&](service::State& s) {
    for (const auto& target : catalogue.targets()) s.Selected[target.ID] = picked.count(target.ID) > 0;
  });
}

// The run holding the clean lock until it has ended; empty while another clean has it.
service::JobFunction holdingCleanLock(service::JobFunction run) {
  auto lock = lockCleaning();
  if (lock.error.code == platform::Errc::busy) return {};
  auto held = std::make_shared<platform::FileLock>(std::move(lock.value));
  return [held, run = std::move(run)](service::Job& job) {
    service::JobOutcome outcome = run(job);
    *held = platform::FileLock();  // free before the job shows as ended
    return outcome;
  };
}

void handleRun(service::Response& response, const service::Request& request, const Catalogue& catalogue,
               Mode mode) {
  std::vector<std::string> ids;
  if (!readIDs(response, request, catalogue, ids)) return;
  service::Job& own = service::job(mode == Mode::clean ? "clean" : "scan");
  service::Job& other = service::job(mode == Mode::clean ? "scan" : "clean");
  bool started = false;
  {
    std::lock_guard lock(runStartLock());
    if (!other.Running()) {
      service::JobFunction run = runTargets(catalogue, mode, std::move(ids));
      if (mode == Mode::clean) run = holdingCleanLock(std::move(run));
      started = run && own.Start(std::move(run));
    }
  }
  if (!started) return service::writeErr(response, 409, "Vantle is already busy.");
  service::writeOk(response);
}

void recordRun(const RunResult& result) {
  const std::int64_t now = unixNowMs();
  service::savedState().update([&](service::State& s) {
    if (result.Clean) {
      s.TotalFreed += result.Bytes;
      s.Cleans += 1;
      s.LastClean = now;
      s.LastJunk = 0;
    } else {
      s.LastScan = now;
      s.LastJunk = result.Bytes;
    }
  });
}

}  // namespace

service::Json runResultJSON(const RunResult& result) {
  service::Json out;
  out["items"] = nullptr;
  for (const auto& item : result.Items) out["items"].push_back(targetResultJSON(item));
  out["bytes"] = result.Bytes;
  out["files"] = result.Files;
  out["skipped"] = result.Skipped;
  out["clean"] = result.Clean;
  return out;
}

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

RunResult runIDs(const Catalogue& catalogue, Mode mode, const std::vector<std::string>& ids, service::Job& job) {
  RunResult run;
  run.Clean = mode == Mode::clean;
  for (const auto& id : ids) {
    const Target* target = catalogue.find(id);
    if (!target) continue;
    job.SetPhase(target->Name);
    TargetResult item = processTarget(*target, job, mode);
    run.Bytes += item.Bytes;
    run.Files += item.Files;
    run.Skipped += item.Skipped;
    run.Items.push_back(std::move(item));
  }
  std::stable_sort(run.Items.begin(), run.Items.end(),
                   [](const TargetResult& a, const TargetResult& b) { return a.Bytes > b.Bytes; });
  return run;
}

service::JobFunction runTargets(const Catalogue& catalogue, Mode mode, std::vector<std::string> ids) {
  return [&catalogue, mode, ids = std::move(ids)](service::Job& job) {
    RunResult run = runIDs(catalogue, mode, ids, job);
    recordRun(run);
    job.SetPhase("done");
    return service::JobOutcome{runResultJSON(run), ""};
  };
}

platform::Result<platform::FileLock> lockCleaning() {
  return platform::tryLockFile(platform::joinPath(service::dataDir(), "clean.lock"));
}

void handleScan(service::Response& response, const service::Request& request, const Catalogue& catalogue) {
  handleRun(response, request, catalogue, Mode::scan);
}

void handleClean(service::Response& response, const service::Request& request, const Catalogue& catalogue) {
  handleRun(response, request, catalogue, Mode::clean);
}

}  // namespace cleaner
