#include "cleaner/runs.h"

#include <algorithm>
#include <mutex>
#include <set>

#include "platform/clock.h"
#include "service/state.h"
#include "cleaner/targets.h"

namespace {

// Held around "the other job is idle, so start this one": a scan and a clean never run
// together, even when both are asked for at the same instant.
std::mutex& runStartLock() {
  static std::mutex mu;
  return mu;
}

bool decodeIDs(const Request& request, std::vector<std::string>& ids) {
  Json body;
  if (!readJSON(request, body)) return false;
  const Json* list = member(body, "ids");
  if (!list || list->is_null()) return true;
  if (!list->is_array()) return false;
  for (const auto& id : *list) {
    if (!id.is_string()) return false;
    ids.push_back(id.get<std::string>());
  }
  return true;
}

void saveSelection(const std::vector<std::string>& ids) {
  std::set<std::string> picked(ids.begin(), ids.end());
  std::lock_guard lock(stateLock());
  for (const auto& target : catalogue()) state().Selected[target.ID] = picked.count(target.ID) > 0;
  saveStateLocked();
}

void handleRun(Response& response, const Request& request, bool clean) {
  std::vector<std::string> ids;
  if (!readIDs(response, request, ids)) return;
  Job& own = job(clean ? "clean" : "scan");
  Job& other = job(clean ? "scan" : "clean");
  bool started;
  {
    std::lock_guard lock(runStartLock());
    started = !other.Running() && own.Start(runTargets(clean, std::move(ids)));
  }
  if (!started) return writeErr(response, 409, "Vantle is already busy.");
  writeOk(response);
}

void recordRun(const RunResult& result) {
  std::lock_guard lock(stateLock());
  State& s = state();
  std::int64_t now = unixNowMs();
  if (result.Clean) {
    s.TotalFreed += result.Bytes;
    s.Cleans += 1;
    s.LastClean = now;
    s.LastJunk = 0;
  } else {
    s.LastScan = now;
    s.LastJunk = result.Bytes;
  }
  saveStateLocked();
}

}  // namespace

OrderedJson runResultJSON(const RunResult& result) {
  OrderedJson out;
  out["items"] = nullptr;
  for (const auto& item : result.Items) out["items"].push_back(targetResultJSON(item));
  out["bytes"] = result.Bytes;
  out["files"] = result.Files;
  out["skipped"] = result.Skipped;
  out["clean"] = result.Clean;
  return out;
}

bool readIDs(Response& response, const Request& request, std::vector<std::string>& ids) {
  if (!decodeIDs(request, ids) || ids.empty()) {
    ids.clear();
    writeErr(response, 400, "Pick at least one item.");
    return false;
  }
  saveSelection(ids);
  return true;
}

JobFunction runTargets(bool clean, std::vector<std::string> ids) {
  return [clean, ids = std::move(ids)](Job& job) {
    RunResult run;
    run.Clean = clean;
    for (const auto& id : ids) {
      const Target* target = findTarget(id);
      if (!target) continue;
      job.SetPhase(target->Name);
      TargetResult item = processTarget(*target, job, clean);
      run.Bytes += item.Bytes;
      run.Files += item.Files;
      run.Skipped += item.Skipped;
      run.Items.push_back(std::move(item));
    }
    std::stable_sort(run.Items.begin(), run.Items.end(),
                     [](const TargetResult& a, const TargetResult& b) { return a.Bytes > b.Bytes; });
    recordRun(run);
    job.SetPhase("done");
    return JobOutcome{runResultJSON(run), ""};
  };
}

void handleScan(Response& response, const Request& request) { handleRun(response, request, false); }
void handleClean(Response& response, const Request& request) { handleRun(response, request, true); }
