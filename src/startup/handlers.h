#pragma once
// The startup manager's routes: "GET /api/startup" and the switch and reveal of an item.
#include "service/http.h"

namespace startup {

void handleStartupList(service::Response& response, const service::Request& request);
void handleStartupToggle(service::Response& response, const service::Request& request);
void handleStartupReveal(service::Response& response, const service::Request& request);

}  // namespace startup
