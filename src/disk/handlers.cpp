#include "disk/analyse.h"
#include "disk/disk.h"
#include "disk/protect.h"
#include "disk/recyclable.h"
#include "platform/explorer.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/recycle_bin.h"
#include "service/answer.h"

namespace disk {
namespace {

// The body's "path"; false when the body cannot be decoded.
bool readPath(const service::Request& request, std::string& path) {
  service::Json body;
  return service::readJSON(request, body) && service::memberString(body, "path", path);
}

}  // namespace

bool isAbsolute(std::string_view p) {
  const bool letter = p.size() >= 3 && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') && p[1] == ':';
  return (letter && platform::isSeparator(p[2])) ||
         (p.size() >= 2 && platform::isSeparator(p[0]) && platform::isSeparator(p[1]));
}

service::JobOutcome analyseJob(const std::string& path, service::Job& job) {
  auto result = analyse(path, job);
  if (!result) return {nullptr, cannotOpen};
  return {diskResultJSON(*result), ""};
}

void handleDiskScan(service::Response& response, const service::Request& request) {
  std::string path;
  if (!readPath(request, path) || !isAbsolute(path)) return service::writeErr(response, 400, "Pick a drive or folder.");
  bool started = service::job("disk").Start([path](service::Job& j) { return analyseJob(path, j); });
  if (!started) return service::writeErr(response, 409, "A disk scan is already running.");
  service::writeOk(response);
}

void handleDiskReveal(service::Response& response, const service::Request& request) {
  std::string path;
  if (!readPath(request, path) || !isAbsolute(path) || !platform::statPath(path, platform::Follow::no).ok())
    return service::writeErr(response, 400, "That file no longer exists.");
  if (auto e = platform::showInExplorer(path)) return service::writeErr(response, 500, e.text);
  service::writeOk(response);
}

void handleDiskRecycle(service::Response& response, const service::Request& request) {
  std::string path;
  if (!readPath(request, path)) return service::writeErr(response, 400, "bad request");
  if (!isRecyclable(path) || isProtected(path)) return service::writeErr(response, 403, "Vantle won't remove that file.");
  if (auto e = platform::recycleFile(path)) return service::writeErr(response, 500, e.text);
  forgetRecyclable(path);
  service::writeOk(response);
}

}  // namespace disk
