/*
 * Answers the startup routes by reading the list afresh and, for a switch, passing the id on to
 * setStartup. Ids from a request are matched against that list before anything is written or
 * shown. Failures go back as an error status with a short text.
 */
#include "startup/handlers.h"

#include "platform/explorer.h"
#include "platform/fs.h"
#include "platform/system.h"
#include "service/json_io.h"
#include "startup/startup.h"

namespace startup {
namespace {

bool listed(const std::string& id) {
  for (const auto& item : listStartup())
    if (item.ID == id) return true;
  return false;
}

}  // namespace

void handleStartupList(service::Response& response, const service::Request&) {
  // An empty list as [], not null.
  service::writeJSON(response, json::Json{{"admin", platform::isElevated()}, {"items", listStartup()}});
}

void handleStartupToggle(service::Response& response, const service::Request& request) {
  json::Json body;
  std::string id;
  bool enabled = false;
  // The checks run left to right, so the members are looked up only in a body that was read, and
  // both must be present.
  if (!service::readJSON(request, body) || !json::memberString(body, "id", id) ||
      !json::memberBool(body, "enabled", enabled) || id.empty())
    return service::writeErr(response, 400, "bad request");
  // setStartup would write an approval value for an entry that does not exist, so the id has to be
  // found first.
  if (!listed(id)) return service::writeErr(response, 404, "That startup item is gone. Refresh the list.");
  if (platform::Error e = setStartup(id, enabled)) return service::writeErr(response, 403, e.text);
  service::writeOk(response);
}

void handleStartupReveal(service::Response& response, const service::Request& request) {
  json::Json body;
  std::string id;
  // An undecodable body leaves the id empty, which names no item.
  if (service::readJSON(request, body)) (void)json::memberString(body, "id", id);
  for (const auto& item : listStartup()) {
    // The path shown comes from the list, never from the request, and an item whose file cannot be
    // found is passed over and ends in the 404.
    if (item.ID != id || item.Path.empty() || !platform::statPath(item.Path, platform::Follow::yes).ok()) continue;
    (void)platform::showInExplorer(item.Path);  // a window that does not open is no failure here
    return service::writeOk(response);
  }
  service::writeErr(response, 404, "Couldn't find that program's file.");
}

}  // namespace startup
