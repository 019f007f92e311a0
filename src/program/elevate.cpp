#include "program/elevate.h"

#include <thread>

#include "service/json_io.h"
#include "program/window.h"
#include "platform/browser.h"
#include "platform/system.h"

void handleElevate(Response& response, const Request&) {
  if (platform::isElevated()) {
    writeErr(response, 400, "Vantle is already running as administrator.");
    return;
  }
  if (platform::relaunchAsAdmin()) {
    writeErr(response, 400, "Admin restart was cancelled.");
    return;
  }
  writeOk(response);
  std::thread([] { closeWindowAndExit(); }).detach();
}
