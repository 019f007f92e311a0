/*
 * Builds one JSON object from the platform's record, each field under its own key and passed on
 * without scaling or checks.
 */
#include "overview/overview.h"

namespace overview {

json::Json sysInfoJSON(const platform::SysInfo& info) {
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

}  // namespace overview
