/*
 * Answers the disk routes. The handlers that take a path check the body and the path before
 * anything else and answer at the first failure. The long walks run as jobs, and a Start that
 * returns false becomes a 409. A finished search hands its copies over to be kept, and the
 * recycling handlers work from such kept results, not from a fresh walk. What is protected is
 * worked out anew for each job and each recycling request.
 */
#include "disk/handlers.h"

#include "disk/copies.h"
#include "disk/disk.h"
#include "disk/recyclable.h"
#include "platform/explorer.h"
#include "platform/fs.h"
#include "platform/recycle_bin.h"
#include "service/data_dir.h"
#include "service/job.h"
#include "service/json_io.h"

namespace disk {
namespace {

constexpr const char* pickFolder = "Pick a drive or folder.";

// The body's "path"; false when the body cannot be decoded.
bool readPath(const service::Request& request, std::string& path) {
  json::Json body;
  return service::readJSON(request, body) && json::memberString(body, "path", path);
}

// The data folder and the system folders as they are when the batch begins.
Protection protectionNow() { return protection(service::dataDir()); }

// Runs inside the job. A folder that cannot be opened gives an outcome with no result and the text
// cannotOpen.
service::JobOutcome analyseJob(const std::string& path, service::Job& job) {
  auto result = analyse(path, protectionNow(), job.progress());
  if (!result) return {nullptr, cannotOpen};
  return {json::Json(*result), ""};
}

// The result goes out as the command line writes it, encoded once: a search of a whole
// drive finds copies by the hundred thousand, which a Json would hold at three times the size.
service::JobOutcome duplicatesJob(const std::string& path, std::int64_t minSize, service::Job& job) {
  // Taken before the walk and handed to replaceCopies after it, so the kept copies are judged by
  // the protection as it was when the search began.
  const Protection p = protectionNow();
  // The copies of the search before are dropped first, so a search that ends in cannotOpen does
  // not leave them behind as if they were its own.
  forgetCopies();
  auto found = findDuplicates(path, minSize, job.progress());
  if (!found) return {nullptr, cannotOpen};
  std::string text;
  writeDuplicatesJSON(*found, [&text](std::string_view piece) { text += piece; });
  // This must follow the writing above, as it moves the groups out of the result the text is made
  // from.
  replaceCopies(std::move(*found), p);
  return {nullptr, "", std::move(text)};
}

// A full path of a local drive, or the answer that refuses it.
bool localFolder(service::Response& response, const std::string& path) {
  if (isForeign(path)) service::writeErr(response, 400, notLocal);
  else if (!isAbsolute(path)) service::writeErr(response, 400, pickFolder);
  else return true;
  return false;
}

// The body's "paths", a list of texts with at least one; false when it is not that.
bool readPaths(const service::Request& request, std::vector<std::string>& paths) {
  json::Json body;
  if (!service::readJSON(request, body)) return false;
  const json::Json* list = json::member(body, "paths");
  if (!list || !list->is_array()) return false;
  // One entry that is not a text refuses the whole list, though the texts before it are already in
  // `paths`; a caller must not use them after false.
  for (const json::Json& p : *list) {
    if (!p.is_string()) return false;
    paths.push_back(p.get<std::string>());
  }
  return true;
}

}  // namespace

void handleDiskDrives(service::Response& response, const service::Request&) {
  service::writeJSON(response, json::nullIfEmpty(diskList()));
}

void handleDiskScan(service::Response& response, const service::Request& request) {
  std::string path;
  if (!readPath(request, path)) return service::writeErr(response, 400, pickFolder);
  if (!localFolder(response, path)) return;
  // The path is captured by value because the job can outlive this handler and its local string.
  bool started = service::job("disk").Start([path](service::Job& j) { return analyseJob(path, j); });
  if (!started) return service::writeErr(response, 409, "A disk scan is already running.");
  service::writeOk(response);
}

void handleDiskReveal(service::Response& response, const service::Request& request) {
  std::string path;
  // A body without a readable path gets no answer of its own here but goes on to the check for an
  // absolute path. Links are not followed in that check, so a link whose target is gone can still
  // be shown.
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
  // The file is held open from here on, and both the protection check and the move use what is
  // held, so both concern the same file even if the path comes to name another in between.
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
  // Only after the move has succeeded; a file that could not be moved stays listed and can be
  // tried again.
  forgetRecyclable(path);
  service::writeOk(response);
}

void handleDiskDuplicates(service::Response& response, const service::Request& request) {
  json::Json body;
  std::string path;
  if (!service::readJSON(request, body) || !json::memberString(body, "path", path))
    return service::writeErr(response, 400, pickFolder);
  if (!localFolder(response, path)) return;
  // Stands when the body has no "min". A given 0 or negative number is refused below, while 1
  // passes.
  std::int64_t minSize = defaultMinSize;
  if (!json::memberInt(body, "min", minSize) || minSize < 1)
    return service::writeErr(response, 400, "The smallest size to compare is 1 byte.");
  bool started = service::job("duplicates").Start(
      [path, minSize](service::Job& j) { return duplicatesJob(path, minSize, j); });
  if (!started) return service::writeErr(response, 409, "A search for duplicates is already running.");
  service::writeOk(response);
}

void handleDuplicatesState(service::Response& response, const service::Request&) {
  service::writeJSON(response, {{"protected", json::nullIfEmpty(protectedCopies())}});
}

void handleDuplicatesRecycle(service::Response& response, const service::Request& request) {
  std::vector<std::string> paths;
  if (!readPaths(request, paths)) return service::writeErr(response, 400, "bad request");
  // readPaths accepts an empty list, so it is turned away here with a message of its own.
  if (paths.empty()) return service::writeErr(response, 400, "Tick the copies to recycle.");
  RecycledCopies done = recycleCopies(paths, protectionNow());
  // A refusal answers for the request as a whole. With none, files that failed one by one are
  // listed under "refused" in an ordinary answer, next to those that were moved.
  switch (done.refusal) {
    case RecycledCopies::Refusal::unknown: return service::writeErr(response, 403, wontRemove);
    case RecycledCopies::Refusal::lastCopy:
      return service::writeErr(response, 400, "Keep at least one copy of each file.");
    case RecycledCopies::Refusal::none: break;
  }
  service::writeJSON(response,
                     {{"recycled", json::nullIfEmpty(done.Recycled)}, {"refused", json::nullIfEmpty(done.Refused)}});
}

}  // namespace disk
