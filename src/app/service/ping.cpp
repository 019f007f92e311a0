#include <chrono>

#include "app/service/access.h"
#include "app/service/json_io.h"
#include "app/service/routing.h"

void handlePing(Response& response, const Request&) {
  auto now = std::chrono::system_clock::now().time_since_epoch();
  lastPing().store(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count());
  writeOk(response);
}
