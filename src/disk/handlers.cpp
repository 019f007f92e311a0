#include "disk/analyse.h"
#include "disk/disk.h"
#include "disk/protect.h"
#include "disk/recyclable.h"
#include "platform/drives.h"
#include "platform/explorer.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/recycle_bin.h"
#include "service/answer.h"

namespace disk {
namespace {

constexpr const char* wontRemove = "Vantle won't remove that file.";

// The body's "path"; false when the body cannot be decoded.
bool readPath(const service::Request& request, std::string& path) {
  service::Json body;
  return service::readJSON(request, body) && service::memberString(body, "path", path);
}

bool isLetter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

bool twoSeparators(std::string_view p) {
  return p.size() >= 2 && platform::isSeparator(p[0]) && platform::isSeparator(p[1]);
}

}  // namespace

bool isAbsolute(std::string_view p) {
  const bool letter = p.size() >= 3 && isLetter(p[0]) && p[1] == ':';
  return (letter && platform::isSeparator(p[2])) || twoSeparators(p);
}

bool isForeign(std::string_view p) {
  if (p.starts_with("\\\\?\\")) {
    p.remove_prefix(4);  // the long form of a drive path, and nothing else
    if (!isAbsolute(p) || p[1] != ':') return true;
  } else if (p.starts_with("\\??\\") || twoSeparators(p)) {
    return true;
  }
  return p.size() >= 2 && isLetter(p[0]) && p[1] == ':' && platform::isNetworkDrive(p[0]);
}

service::JobOutcome analyseJob(const std::string& path, service::Job& job) {
  auto result = analyse(path, job);
  if (!result) return {nullptr, cannotOpen};
  return {diskResultJSON(*result), ""};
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
  if (isProtected(path, held.value.file, protection())) return service::writeErr(response, 403, wontRemove);
  if (auto e = platform::recycleFile(held.value)) {
    if (e.code == platform::Errc::denied) return service::writeErr(response, 403, wontRemove);
    return service::writeErr(response, 500, e.text);
  }
  forgetRecyclable(path);
  service::writeOk(response);
}

}  // namespace disk
