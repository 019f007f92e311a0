#pragma once
// The cleaner's routes: "GET /api/targets", "POST /api/scan" and "POST /api/clean", and
// the scan and clean runs as jobs that save their statistics.
#include <string>
#include <vector>

#include "cleaner/engine.h"
#include "cleaner/targets.h"
#include "service/http.h"
#include "service/job.h"

namespace cleaner {

// Reads {"ids": [...]} and saves it as the selection. False when it has answered 400.
bool readIDs(service::Response& response, const service::Request& request, const Catalogue& catalogue,
             std::vector<std::string>& ids);

// The job function of a run over these ids: runIDs under the saved preference, then the
// statistics saved. The catalogue must outlive the run.
service::JobFunction runTargets(const Catalogue& catalogue, Mode mode, std::vector<std::string> ids);

void handleTargets(service::Response& response, const service::Request& request, const Catalogue& catalogue);
void handleScan(service::Response& response, const service::Request& request, const Catalogue& catalogue);
void handleClean(service::Response& response, const service::Request& request, const Catalogue& catalogue);

}  // namespace cleaner
