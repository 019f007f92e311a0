#include "startup/startup.h"

#include "platform/clock.h"
#include "platform/explorer.h"
#include "platform/fs.h"
#include "startup/locations.h"

namespace startup {
namespace {

const char* const needsAdmin = "This one needs admin. Restart Vantle as administrator in Settings.";
const char* const busy = "Another Vantle is switching a startup app. Try again in a moment.";

bool listed(const std::string& id) {
  for (const auto& item : listStartup())
    if (item.ID == id) return true;
  return false;
}

}  // namespace

platform::Error setStartup(const std::string& id, bool enabled) {
  const std::size_t bar = id.find('|');
  if (bar == std::string::npos) return platform::makeError(platform::Errc::other, "bad id");
  const std::string locId = id.substr(0, bar), name = id.substr(bar + 1);
  for (const startupLoc& loc : startupLocs()) {
    if (loc.id != locId) continue;
    platform::Error e = platform::regSetBinary(loc.apRoot, loc.apPath, name, approvalBytes(enabled, unixNowNs()));
    if (e.code == platform::Errc::denied) e.text = needsAdmin;
    if (e.code == platform::Errc::busy) e.text = busy;
    return e;
  }
  return platform::makeError(platform::Errc::other, "unknown location");
}

void handleStartupToggle(service::Response& response, const service::Request& request) {
  service::Json body;
  std::string id;
  bool enabled = false;
  if (!service::readJSON(request, body) || !service::memberString(body, "id", id) ||
      !service::memberBool(body, "enabled", enabled) || id.empty())
    return service::writeErr(response, 400, "bad request");
  if (!listed(id)) return service::writeErr(response, 404, "That startup item is gone. Refresh the list.");
  if (platform::Error e = setStartup(id, enabled)) return service::writeErr(response, 403, e.text);
  service::writeOk(response);
}

void handleStartupReveal(service::Response& response, const service::Request& request) {
  service::Json body;
  std::string id;
  // An undecodable body leaves the id empty, which names no item.
  if (service::readJSON(request, body)) (void)service::memberString(body, "id", id);
  for (const auto& item : listStartup()) {
    if (item.ID != id || item.Path.empty() || !platform::statPath(item.Path, platform::Follow::yes).ok()) continue;
    (void)platform::showInExplorer(item.Path);  // a window that does not open is no failure here
    return service::writeOk(response);
  }
  service::writeErr(response, 404, "Couldn't find that program's file.");
}

}  // namespace startup
