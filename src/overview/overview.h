#pragma once
// The system overview's door: the machine's facts as the dashboard shows them. Its one
// route, "GET /api/info", is behind the other door, overview/handlers.h.
#include "json/json.h"
#include "platform/sys_info.h"

namespace overview {

// The platform's record, in its field order; the platform itself knows no JSON.
json::Json sysInfoJSON(const platform::SysInfo& info);

}  // namespace overview
