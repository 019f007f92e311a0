#include "disk/analyse.h"
#include "disk/disk.h"
#include "disk/protect.h"
#include "disk/recyclable.h"
#include "platform/explorer.h"
#include "platform/fs.h"
#include "platform/path.h"
#include "platform/recycle_bin.h"

namespace disk {
namespace {

// A drive letter, a colon and a separator, or two separators (a share or a device path).
bool isAbsolute(std::string_view p) {
  const bool letter = p.size() >= 3 && ((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') && p[1] == ':';
  return (letter && platform::isSeparator(p[2])) ||
         (p.size() >= 2 && platform::isSeparator(p[0]) && platform::isSeparator(p[1]));
}

// The body's "path"; false when the body cannot be decoded.
bool readPath(const Request& request, std::string& path) {
  Json body;
  return readJSON(request, body) && memberString(body, "path", path);
}

}  // namespace

void handleDiskScan(Response& response, const Request& request) {
  std::string path;
  if (!readPath(request, path) || !isAbsolute(path)) return writeErr(response, 400, "Pick a drive or folder.");
  bool started = job("disk").Start([path](Job& j) -> JobOutcome {
    auto result = analyse(path, j);
    if (!result) return {nullptr, cannotOpen};
    return {diskResultJSON(*result), ""};
  });
  if (!started) return writeErr(response, 409, "A disk scan is already running.");
  writeOk(response);
}

void handleDiskReveal(Response& response, const Request& request) {
  std::string path;
  if (!readPath(request, path) || !isAbsolute(path) || !platform::statPath(path, platform::Follow::no).ok())
    return writeErr(response, 400, "That file no longer exists.");
  if (auto e = platform::showInExplorer(path)) return writeErr(response, 500, e.text);
  writeOk(response);
}

void handleDiskRecycle(Response& response, const Request& request) {
  std::string path;
  if (!readPath(request, path)) return writeErr(response, 400, "bad request");
  if (!isRecyclable(path) || isProtected(path)) return writeErr(response, 403, "Vantle won't remove that file.");
  if (auto e = platform::recycleFile(path)) return writeErr(response, 500, e.text);
  forgetRecyclable(path);
  writeOk(response);
}

}  // namespace disk
