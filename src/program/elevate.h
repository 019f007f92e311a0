#pragma once
#include "service/http.h"

// "POST /api/admin/restart": starts an elevated instance and ends this one shortly after.
void handleElevate(Response& response, const Request& request);
