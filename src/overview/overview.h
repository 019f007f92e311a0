#pragma once
// The system overview: everything the dashboard shows, in one answer.
#include "platform/sys_info.h"
#include "service/http.h"
#include "service/json_io.h"

namespace overview {

service::Json sysInfoJSON(const platform::SysInfo& info);

// "GET /api/info": {"admin", "drives", "startup", "state", "system", "version"}, read
// afresh on every request.
void handleInfo(service::Response& response, const service::Request& request);

}  // namespace overview
