#include "service/access.h"
#include "service/json_io.h"
#include "service/routing.h"

namespace service {

Handler hostCheck(Handler next) {
  return [next = std::move(next)](Response& response, const Request& request) {
    if (request.header("Host") != listenAddress()) {
      writeText(response, 403, "forbidden");
      return;
    }
    next(response, request);
  };
}

Handler guard(Handler next) {
  return [next = std::move(next)](Response& response, const Request& request) {
    if (!tokenEquals(request.header("X-Token"), accessToken())) {
      writeErr(response, 403, "forbidden");
      return;
    }
    next(response, request);
  };
}

}  // namespace service
