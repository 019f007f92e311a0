#pragma once
// The cleaner's routes: "GET /api/targets", "POST /api/scan" and "POST /api/clean", the
// scan and clean runs as jobs that save their statistics, the keep rules ("/api/keep...")
// and the preview of the last scan ("/api/preview...").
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

void handleKeepList(service::Response& response, const service::Request& request, const Catalogue& catalogue);
void handleKeepAdd(service::Response& response, const service::Request& request, const Catalogue& catalogue);
void handleKeepRemove(service::Response& response, const service::Request& request, const Catalogue& catalogue);
void handleKeepSites(service::Response& response, const service::Request& request, const Catalogue& catalogue);

void handlePreview(service::Response& response, const service::Request& request, const Catalogue& catalogue);
void handlePreviewTarget(service::Response& response, const service::Request& request, const Catalogue& catalogue);
void handlePreviewFolders(service::Response& response, const service::Request& request, const Catalogue& catalogue);
void handlePreviewFiles(service::Response& response, const service::Request& request, const Catalogue& catalogue);
void handlePreviewBin(service::Response& response, const service::Request& request, const Catalogue& catalogue);

// The saved rules that cannot be read, one line each on standard error; once at start.
void reportKeepProblems(const Catalogue& catalogue);
// Removes the preview of the last scan: before the process ends.
void endPreview();

}  // namespace cleaner
