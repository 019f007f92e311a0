#include "program/routes.h"

#include "service/job.h"
#include "service/routing.h"
#include "service/state.h"
#include "program/elevate.h"
#include "cleaner/runs.h"
#include "cleaner/targets.h"
#include "disk/disk.h"

namespace program {

service::Handler routes() {
  service::Router api;
  api.add("GET /api/ping", service::handlePing);
  api.add("GET /api/targets", cleaner::handleTargets);
  api.add("POST /api/scan", cleaner::handleScan);
  api.add("POST /api/clean", cleaner::handleClean);
  api.add("GET /api/job/{name}", service::handleJob);
  api.add("GET /api/disk/drives", disk::handleDiskDrives);
  api.add("POST /api/settings", service::handleSettings);
  api.add("POST /api/stats/reset", service::handleStatsReset);
  api.add("POST /api/admin/restart", handleElevate);
  return service::hostCheck(service::outerRouter(service::guard(api), service::staticFiles()));
}

}  // namespace program
