#include "service/job.h"

#include <limits>
#include <system_error>
#include <thread>

namespace service {

bool Job::Start(JobFunction fn) {
  {
    std::lock_guard lock(mu);
    if (running) return false;
    running = true;
    phase.clear();
    result = nullptr;
    err.clear();
    files = 0;
    bytes = 0;
    started = Clock::now();
  }
  try {
    std::thread([this, fn = std::move(fn)] { run(fn); }).detach();
  } catch (const std::system_error& e) {
    finish({nullptr, std::string("internal error: ") + e.what()});
  }
  return true;
}

void Job::run(const JobFunction& fn) {
  JobOutcome outcome;
  try {
    outcome = fn(*this);
  } catch (const std::exception& e) {
    outcome = {nullptr, std::string("internal error: ") + e.what()};
  } catch (...) {
    outcome = {nullptr, "internal error: unknown"};
  }
  finish(std::move(outcome));
}

void Job::finish(JobOutcome outcome) {
  std::lock_guard lock(mu);
  running = false;
  result = std::move(outcome.result);
  err = std::move(outcome.error);
  finished = Clock::now();
}

void Job::SetPhase(const std::string& text) {
  std::lock_guard lock(mu);
  phase = text;
}

files::Progress Job::progress() {
  return {files, bytes, [this](const std::string& text) { SetPhase(text); }};
}

bool Job::Running() {
  std::lock_guard lock(mu);
  return running;
}

Json Job::Snapshot() {
  std::lock_guard lock(mu);
  // A job that never ran counts from the beginning of time: the longest duration.
  std::int64_t elapsedNs = std::numeric_limits<std::int64_t>::max();
  if (started) {
    const Clock::time_point end = !running && finished ? *finished : Clock::now();
    elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(end - *started).count();
  }
  Json s = Json::object();
  s["bytes"] = bytes.load();
  s["elapsedMs"] = elapsedNs / 1'000'000;
  s["error"] = err;
  s["files"] = files.load();
  s["phase"] = phase;
  s["result"] = result;
  s["running"] = running;
  return s;
}

// Never destroyed: job tasks may still run while the process exits.
std::map<std::string, Job>& jobs() {
  static auto& table = *[] {
    auto* t = new std::map<std::string, Job>;
    for (const char* name : {"scan", "clean", "disk"}) (*t)[name];
    return t;
  }();
  return table;
}

Job& job(const std::string& name) { return jobs().at(name); }

void handleJob(Response& response, const Request& request) {
  auto& table = jobs();
  auto it = table.find(request.pathValue("name"));
  if (it == table.end()) {
    writeErr(response, 404, "no such job");
    return;
  }
  writeJSON(response, it->second.Snapshot());
}

}  // namespace service
