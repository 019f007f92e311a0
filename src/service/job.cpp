/*
 * Runs each job's work on a detached thread and reports its state as JSON. Start claims the slot
 * and hands the function to run, which turns an exception into an error outcome; finish then
 * publishes the outcome and frees the slot. Readers may call SnapshotJSON at any moment: mu guards
 * the plain fields, while the two counters are atomics that work can bump without it.
 */
#include "service/job.h"

#include <cstdlib>
#include <limits>
#include <system_error>
#include <thread>

namespace service {

bool Job::Start(JobFunction fn) {
  {
    // Test and claim share one lock, so of two concurrent calls only one wins, and the loser
    // leaves the running job's fields untouched.
    std::lock_guard lock(mu);
    if (running) return false;
    running = true;
    phase.clear();
    result.reset();
    err.clear();
    files = 0;
    bytes = 0;
    started = Clock::now();
  }
  try {
    // The detached thread keeps a bare `this`, so the Job has to outlive its work.
    std::thread([this, fn = std::move(fn)] { run(fn); }).detach();
  } catch (const std::system_error& e) {
    // No thread was made, so the slot is released here; the caller still gets true and finds the
    // failure in "error".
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
    // An exception leaving a thread's function would end the process.
    outcome = {nullptr, "internal error: unknown"};
  }
  finish(std::move(outcome));
}

void Job::finish(JobOutcome outcome) {
  // Encoded before the lock is taken, so a long result does not hold up snapshots.
  auto encoded = std::make_shared<const std::string>(outcome.encoded.empty() ? json::encodeJSON(outcome.result)
                                                                             : std::move(outcome.encoded));
  std::lock_guard lock(mu);
  running = false;
  result = std::move(encoded);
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

std::string Job::SnapshotJSON() {
  Json head = Json::object();  // the members before "result"
  std::shared_ptr<const std::string> encoded;
  bool isRunning = false;
  {
    std::lock_guard lock(mu);
    // A job that never ran counts from the beginning of time: the longest duration.
    std::int64_t elapsedNs = std::numeric_limits<std::int64_t>::max();
    if (started) {
      // `finished` keeps the previous run's time during a new run, hence the test of `running`.
      const Clock::time_point end = !running && finished ? *finished : Clock::now();
      elapsedNs = std::chrono::duration_cast<std::chrono::nanoseconds>(end - *started).count();
    }
    head["bytes"] = bytes.load();
    head["elapsedMs"] = elapsedNs / 1'000'000;
    head["error"] = err;
    head["files"] = files.load();
    head["phase"] = phase;
    // Shares the text by pointer; a Start that resets `result` meanwhile does not free it.
    encoded = result;
    isRunning = running;
  }
  std::string s = json::encodeJSON(head);
  // For example {"phase":""} becomes {"phase":"","result":null,"running":false}.
  s.pop_back();  // its closing brace
  const std::string_view value = encoded ? std::string_view(*encoded) : "null";
  s.reserve(s.size() + value.size() + 32);
  s.append(",\"result\":").append(value).append(isRunning ? ",\"running\":true}" : ",\"running\":false}");
  return s;
}

Json Job::Snapshot() {
  Json s;
  if (!json::parseJSON(SnapshotJSON(), s)) std::abort();  // what encodeJSON wrote always decodes
  return s;
}

// Never destroyed: job tasks may still run while the process exits.
std::map<std::string, Job>& jobs() {
  static auto& table = *[] {
    auto* t = new std::map<std::string, Job>;
    // Built in place by operator[], since a Job with its mutex can be neither copied nor moved.
    for (const char* name : {"scan", "clean", "disk", "duplicates"}) (*t)[name];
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
  writeEncodedJSON(response, it->second.SnapshotJSON());
}

}  // namespace service
