#pragma once
// Background jobs: four named slots, each running one piece of work at a time.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "files/progress.h"
#include "service/http.h"
#include "service/json_io.h"

namespace service {

class Job;

// What a job function gives back: a result (JSON null when none) and a failure text. A
// result too long to hold well as a Json comes already encoded instead, in `encoded`.
struct JobOutcome {
  Json result;
  std::string error;
  std::string encoded = {};  // when not empty, the result's JSON text
};
using JobFunction = std::function<JobOutcome(Job&)>;

class Job {
 public:
  // Starts the function on a task of its own; false when this job is already running.
  bool Start(JobFunction fn);
  void SetPhase(const std::string& text);
  // The counters and SetPhase, for work that reports to a files::Progress.
  files::Progress progress();
  // Seven members, keys in ascending byte order; the result as it was encoded when the
  // work ended, so that a long one is neither copied nor encoded again per request.
  std::string SnapshotJSON();
  // The same decoded, for readers in the process.
  Json Snapshot();
  bool Running();

  std::atomic<std::int64_t> files{0};
  std::atomic<std::int64_t> bytes{0};

 private:
  using Clock = std::chrono::steady_clock;
  void run(const JobFunction& fn);
  void finish(JobOutcome outcome);

  std::mutex mu;
  bool running = false;
  std::string phase;
  std::shared_ptr<const std::string> result;  // encoded; none until the work has ended
  std::string err;
  std::optional<Clock::time_point> started;   // unset until the first Start
  std::optional<Clock::time_point> finished;  // unset until a run has ended
};

// The job table: "scan", "clean", "disk", "duplicates". Made before start-up, never changed.
std::map<std::string, Job>& jobs();
Job& job(const std::string& name);  // one of the four names

void handleJob(Response& response, const Request& request);

}  // namespace service
