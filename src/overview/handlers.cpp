/*
 * Answers a request with one JSON object made of the saved state, the elevation flag, system
 * figures, drives and the startup summary. All parts are gathered before the response is written.
 */
#include "overview/handlers.h"

#include "disk/disk.h"
#include "overview/overview.h"
#include "platform/system.h"
#include "service/json_io.h"
#include "service/state.h"
#include "startup/startup.h"
#include "version.h"

namespace overview {

void handleInfo(service::Response& response, const service::Request&) {
  const service::State state = service::savedState().snapshot();  // the state lock is not held below
  const bool admin = platform::isElevated();
  json::Json system = sysInfoJSON(platform::sysInfo());
  json::Json drives = json::nullIfEmpty(disk::diskList());
  json::Json summary(startup::startupSummary());
  // Json keeps members in insertion order, so the order of these lines is the order in the answer.
  service::writeJSON(response, json::Json{{"admin", admin},  // keys in ascending byte order
                                          {"drives", std::move(drives)},
                                          {"startup", std::move(summary)},
                                          {"state", state},
                                          {"system", std::move(system)},
                                          {"version", build::version}});
}

}  // namespace overview
