/*
 * Two wrappers that put a check in front of a handler: each returns a closure owning the expected
 * value and the next handler, answers 403 on a mismatch and otherwise passes the request on.
 */
#include "service/access.h"
#include "service/answer.h"
#include "service/routing.h"

namespace service {

Handler hostCheck(std::string listenAddress, Handler next) {
  return [address = std::move(listenAddress), next = std::move(next)](Response& response, const Request& request) {
    if (request.header("Host") != address) {
      writeText(response, 403, "forbidden");
      return;
    }
    next(response, request);
  };
}

Handler guard(std::string accessToken, Handler next) {
  return [token = std::move(accessToken), next = std::move(next)](Response& response, const Request& request) {
    // A missing header reads as empty text, which cannot equal a non-empty token.
    if (!tokenEquals(request.header("X-Token"), token)) {
      writeErr(response, 403, "forbidden");
      return;
    }
    next(response, request);
  };
}

}  // namespace service
