#pragma once
// The fixed answers: what a handler that builds no JSON of its own needs.
#include <string>

#include "service/http.h"

namespace service {

// The acknowledgement {"ok":true}.
void writeOk(Response& response);
// The status and {"error": message} with a line end; no Cache-Control.
void writeErr(Response& response, int status, const std::string& message);

}  // namespace service
