/*
 * Stores the current time as the last ping, then answers ok.
 */
#include "app/service/access.h"
#include "app/service/clock.h"
#include "app/service/json_io.h"
#include "app/service/routing.h"

void handlePing(Response& response, const Request&) {
  lastPing().store(unixNowNs());
  writeOk(response);
}
