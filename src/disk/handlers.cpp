#include "disk/handlers.h"

#include "disk/disk.h"
#include "disk/map.h"
#include "disk/recyclable.h"
#include "platform/explorer.h"
#include "platform/fs.h"
#include "platform/recycle_bin.h"
#include "service/data_dir.h"
#include "service/job.h"
#include "service/json_io.h"

namespace disk {
namespace {

constexpr const char* wontRemove = "Vantle won't remove that file.";

// The body's "path"; false when the body cannot be decoded.
bool readPath(const service::Request& request, std::string& path) {
  json::Json body;
  return service::readJSON(request, body) && json::memberString(body, "path", path);
}

// The data folder and the system folders as they are when the batch begins.
Protection protectionNow() { return protection(service::dataDir()); }

// The map of the analysis before goes at once: two would be held while this one walks.
service::JobOutcome analyseJob(const std::string& path, service::Job& job) {
  forgetMap();
  DiskMap map;
  auto result = analyse(path, protectionNow(), job.progress(), 0, &map);
  if (!result) return {nullptr, cannotOpen};
  keepMap(std::move(map));
  return {json::Json(*result), ""};
}

}  // namespace

void handleDiskDrives(service::Response& response, const service::Request&) {
  service::writeJSON(response, json::nullIfEmpty(diskList()));
}

void handleDiskScan(service::Response& response, const service::Request& request) {
  std::string path;
  if (!readPath(request, path)) return service::writeErr(response, 400, "Pick a drive or folder.");
  if (isForeign(path)) return service::writeErr(response, 400, notLocal);
  if (!isAbsolute(path)) return service::writeErr(response, 400, "Pick a drive or folder.");
  bool started = service::job("disk").Start([path](service::Job& j) { return analyseJob(path, j); });
  if (!started) return service::writeErr(response, 409, "A disk scan is already running.");
  service::writeOk(response);
}

void handleDiskReveal(service::Response& response, const service::Request& request) {
  std::string path;
  if (readPath(request, path) && isForeign(path)) return service::writeErr(response, 400, notLocal);
  if (!isAbsolute(path) || !platform::statPath(path, platform::Follow::no).ok())
    return service::writeErr(response, 400, "That file no longer exists.");
  if (auto e = platform::showInExplorer(path)) return service::writeErr(response, 500, e.text);
  service::writeOk(response);
}

void handleDiskRecycle(service::Response& response, const service::Request& request) {
  std::string path;
  if (!readPath(request, path)) return service::writeErr(response, 400, "bad request");
  if (isForeign(path)) return service::writeErr(response, 400, notLocal);
  auto held = reopenRecyclable(path);
  if (!held.ok()) {
    if (held.error.code == platform::Errc::denied) return service::writeErr(response, 403, wontRemove);
    return service::writeErr(response, 500, "Couldn't move it to the Recycle Bin (it may be open in another app).");
  }
  if (isProtected(path, held.value().file, protectionNow())) return service::writeErr(response, 403, wontRemove);
  if (auto e = platform::recycleFile(held.value())) {
    if (e.code == platform::Errc::denied) return service::writeErr(response, 403, wontRemove);
    return service::writeErr(response, 500, e.text);
  }
  forgetRecyclable(path);
  service::writeOk(response);
}

void handleDiskMap(service::Response& response, const service::Request&) {
  auto map = lastMap();
  if (!map) return service::writeErr(response, 404, "Analyse a drive or folder first.");
  std::string body;
  writeMapJSON(*map, [&](std::string_view piece) { body += piece; });
  service::writeJSONText(response, std::move(body));
}

}  // namespace disk
