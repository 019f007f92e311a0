/*
 * Records the time of a ping, then answers it with the usual success body.
 */
#include "service/access.h"
#include "platform/clock.h"
#include "service/answer.h"
#include "service/routing.h"

namespace service {

void handlePing(Response& response, const Request&) {
  lastPing().store(unixNowNs());
  writeOk(response);
}

}  // namespace service
