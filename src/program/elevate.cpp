/*
 * Answers an elevation request: an already elevated process is refused, and the window is closed
 * on a detached thread so that the handler can return without waiting for the exit.
 */
#include "program/elevate.h"

#include <thread>

#include "service/answer.h"
#include "program/window.h"
#include "platform/browser.h"
#include "platform/system.h"

namespace program {

void handleElevate(service::Response& response, const service::Request&) {
  if (platform::isElevated()) {
    service::writeErr(response, 400, "Vantle is already running as administrator.");
    return;
  }
  if (platform::relaunchAsAdmin()) {
    service::writeErr(response, 400, "Admin restart was cancelled.");
    return;
  }
  service::writeOk(response);
  std::thread([] { closeWindowAndExit(); }).detach();
}

}  // namespace program
