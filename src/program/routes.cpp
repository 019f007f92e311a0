#include "program/routes.h"

#include "service/job.h"
#include "service/routing.h"
#include "service/state.h"
#include "program/elevate.h"
#include "cleaner/runs.h"
#include "cleaner/targets.h"
#include "disk/disk.h"

Handler routes() {
  Router api;
  api.add("GET /api/ping", handlePing);
  api.add("GET /api/targets", handleTargets);
  api.add("POST /api/scan", handleScan);
  api.add("POST /api/clean", handleClean);
  api.add("GET /api/job/{name}", handleJob);
  api.add("GET /api/disk/drives", disk::handleDiskDrives);
  api.add("POST /api/settings", handleSettings);
  api.add("POST /api/stats/reset", handleStatsReset);
  api.add("POST /api/admin/restart", handleElevate);
  return hostCheck(outerRouter(guard(api), staticFiles()));
}
