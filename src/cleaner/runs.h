#pragma once
// The scan and clean runs: "POST /api/scan" and "POST /api/clean".
#include <cstdint>
#include <string>
#include <vector>

#include "service/http.h"
#include "service/job.h"
#include "service/json_io.h"
#include "cleaner/engine.h"
#include "platform/file_lock.h"

namespace cleaner {

struct RunResult {
  std::vector<TargetResult> Items;  // largest Bytes first
  std::int64_t Bytes = 0;
  std::int64_t Files = 0;
  std::int64_t Skipped = 0;
  bool Clean = false;
};

service::Json runResultJSON(const RunResult& result);  // "items" null when empty

// Reads {"ids": [...]} and saves it as the selection. False when it has answered 400.
bool readIDs(service::Response& response, const service::Request& request, const Catalogue& catalogue,
             std::vector<std::string>& ids);

// The run over these ids, in the order given, counted on `job`; ids that name no target
// are passed over. Records nothing in the saved state.
RunResult runIDs(const Catalogue& catalogue, Mode mode, const std::vector<std::string>& ids, service::Job& job);

// The job function of a run over these ids: runIDs, then the statistics saved. The
// catalogue must outlive the run.
service::JobFunction runTargets(const Catalogue& catalogue, Mode mode, std::vector<std::string> ids);

// The lock in the data folder that every Vantle process of the user holds while it
// cleans: Errc::busy while another clean has it. Without it no clean runs, whatever the
// failure: a lock file that cannot be used could hide a clean under way.
platform::Result<platform::FileLock> lockCleaning();
// The sentence that says why a clean cannot run when lockCleaning failed other than busy.
std::string cleanLockProblem(const platform::Error& error);

void handleScan(service::Response& response, const service::Request& request, const Catalogue& catalogue);
void handleClean(service::Response& response, const service::Request& request, const Catalogue& catalogue);

}  // namespace cleaner
