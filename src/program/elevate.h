#pragma once
#include "service/http.h"

namespace program {

// "POST /api/admin/restart": starts an elevated instance and ends this one shortly after.
void handleElevate(service::Response& response, const service::Request& request);

}  // namespace program
