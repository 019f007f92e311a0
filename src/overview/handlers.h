#pragma once
// The system overview's route.
#include "service/http.h"

namespace overview {

// "GET /api/info": {"admin", "drives", "startup", "state", "system", "version"}, read
// afresh on every request.
void handleInfo(service::Response& response, const service::Request& request);

}  // namespace overview
