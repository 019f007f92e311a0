/*
 * Turns system figures into JSON and answers a request with them, together with the saved state,
 * drives, startup summary and version. The handler collects each part into a local value first and
 * writes the response in a single last step.
 */
#include "overview/overview.h"

#include "disk/disk.h"
#include "platform/system.h"
#include "service/state.h"
#include "startup/startup.h"
#include "version.h"

namespace overview {

service::Json sysInfoJSON(const platform::SysInfo& info) {
  // Each element is a pair that starts with a string, so the list becomes an object and not an
  // array.
  return {{"os", info.OS},
          {"cpu", info.CPU},
          {"cores", info.Cores},
          {"computer", info.Computer},
          {"user", info.User},
          {"memTotal", info.MemTotal},
          {"memFree", info.MemFree},
          {"memLoad", info.MemLoad},
          {"uptimeSec", info.UptimeSec}};
}

void handleInfo(service::Response& response, const service::Request&) {
  // Taken before the other parts, so a state change made while they are gathered does not show in
  // this answer.
  const service::State state = service::savedState().snapshot();  // the state lock is not held below
  const bool admin = platform::isElevated();
  service::Json system = sysInfoJSON(platform::sysInfo());
  service::Json drives = disk::drivesJSON(disk::diskList());
  service::Json summary = startup::startupSummary();
  service::writeJSON(response, service::Json{{"admin", admin},  // keys in ascending byte order
                                                    {"drives", std::move(drives)},
                                                    {"startup", std::move(summary)},
                                                    {"state", service::stateJSON(state)},
                                                    {"system", std::move(system)},
                                                    {"version", build::version}});
}

}  // namespace overview
