/*
 * Builds the program's request handler: a router of API patterns, each a method and a path, joined
 * with the static files and wrapped in the checks. Handlers that need the catalogue are first
 * adapted to the plain handler signature, while the others are added as they are. The catalogue is
 * only borrowed, so it has to live as long as the returned handler.
 */
#include "program/routes.h"

#include "service/job.h"
#include "service/routing.h"
#include "service/state.h"
#include "program/elevate.h"
#include "cleaner/handlers.h"
#include "disk/handlers.h"
#include "overview/handlers.h"
#include "startup/handlers.h"

namespace program {

namespace {

// A cleaner handler bound to the catalogue.
service::Handler withCatalogue(void (*handler)(service::Response&, const service::Request&, const cleaner::Catalogue&),
                               const cleaner::Catalogue& catalogue) {
  // The function pointer is copied, as the parameter is gone after the return, but the catalogue
  // is captured by reference and not copied.
  return [handler, &catalogue](service::Response& response, const service::Request& request) {
    handler(response, request, catalogue);
  };
}

}  // namespace

service::Handler routes(const Served& served) {
  // Dereferenced without a test, so served.catalogue must be set. The reference names the
  // catalogue itself and not `served`, so the bound handlers do not depend on `served` staying
  // alive.
  const cleaner::Catalogue& catalogue = *served.catalogue;
  service::Router api;
  api.add("GET /api/ping", service::handlePing);
  api.add("GET /api/info", overview::handleInfo);
  api.add("GET /api/targets", withCatalogue(cleaner::handleTargets, catalogue));
  api.add("POST /api/scan", withCatalogue(cleaner::handleScan, catalogue));
  api.add("POST /api/clean", withCatalogue(cleaner::handleClean, catalogue));
  api.add("GET /api/keep", withCatalogue(cleaner::handleKeepList, catalogue));
  api.add("POST /api/keep", withCatalogue(cleaner::handleKeepAdd, catalogue));
  api.add("POST /api/keep/remove", withCatalogue(cleaner::handleKeepRemove, catalogue));
  api.add("GET /api/keep/sites", withCatalogue(cleaner::handleKeepSites, catalogue));
  api.add("GET /api/preview", withCatalogue(cleaner::handlePreview, catalogue));
  api.add("GET /api/preview/target", withCatalogue(cleaner::handlePreviewTarget, catalogue));
  api.add("GET /api/preview/folders", withCatalogue(cleaner::handlePreviewFolders, catalogue));
  api.add("GET /api/preview/files", withCatalogue(cleaner::handlePreviewFiles, catalogue));
  api.add("GET /api/preview/bin", withCatalogue(cleaner::handlePreviewBin, catalogue));
  api.add("GET /api/job/{name}", service::handleJob);
  api.add("GET /api/startup", startup::handleStartupList);
  api.add("POST /api/startup/toggle", startup::handleStartupToggle);
  api.add("POST /api/startup/reveal", startup::handleStartupReveal);
  api.add("GET /api/disk/drives", disk::handleDiskDrives);
  api.add("POST /api/disk/scan", disk::handleDiskScan);
  api.add("POST /api/disk/reveal", disk::handleDiskReveal);
  api.add("POST /api/disk/recycle", disk::handleDiskRecycle);
  api.add("POST /api/disk/duplicates", disk::handleDiskDuplicates);
  api.add("GET /api/disk/duplicates", disk::handleDuplicatesState);
  api.add("POST /api/disk/duplicates/recycle", disk::handleDuplicatesRecycle);
  api.add("POST /api/settings", service::handleSettings);
  api.add("POST /api/stats/reset", service::handleStatsReset);
  api.add("POST /api/admin/restart", handleElevate);
  // hostCheck encloses everything. The guard with the access token encloses the API router alone,
  // so a route added to `api` comes under it, while the static files do not.
  return service::hostCheck(served.listenAddress,
                            service::outerRouter(service::guard(served.accessToken, api), service::staticFiles()));
}

}  // namespace program
