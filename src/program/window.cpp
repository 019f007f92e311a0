/*
 * Shows the interface in a browser and decides when the program may end. The first choice is an
 * app window in a process of its own, whose exit marks the end; if none starts, or it exits too
 * soon, the decision passes to the pings recorded in the service's lastPing. The window process is
 * kept behind a lock, because closeWindow has to reach it from another thread while the main
 * thread waits on it.
 */
#include "program/window.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "service/access.h"
#include "platform/clock.h"
#include "service/data_dir.h"
#include "platform/browser.h"
#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/system.h"

namespace program {

namespace {

using Clock = std::chrono::steady_clock;

std::mutex windowLock;
// Shared with the waiting main thread, so that the process stays alive for both.
std::shared_ptr<platform::Process> windowProcess;

std::vector<std::string> browserArgs(const std::string& address, const std::string& profile) {
  std::vector<std::string> args = {
      "--app=" + address,
      "--user-data-dir=" + profile,
      "--window-size=1280,820",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-background-timer-throttling",
      "--disable-renderer-backgrounding",
      "--disable-backgrounding-occluded-windows",
      "--disable-features=Translate,msEdgeSidebarV2,msUndersideButton",
  };
  for (std::string& extra : platform::browserExtraArgs()) args.push_back(std::move(extra));
  return args;
}

// True when the app window was shown and the user has closed it; false when there was
// no window to show or the browser handed the page over to another instance.
bool showAppWindow(const std::string& address, const std::string& profile, const WindowTimings& timings) {
  std::string browser = platform::findBrowser();
  if (browser.empty()) return false;
  std::vector<std::string> args = browserArgs(address, platform::nativePath(profile));
  Clock::time_point t0 = Clock::now();
  auto started = platform::startProcess(browser, args);
  if (!started.ok()) return false;
  auto process = std::make_shared<platform::Process>(std::move(started.value()));
  {
    // Held for the assignment only: kept across the wait below, it would block closeWindow until
    // the window had gone by itself.
    std::lock_guard lock(windowLock);
    windowProcess = process;
  }
  process->wait();
  // With the default handoff of 4 s, a process that ended after 3 s counts as having passed the
  // page on, one that ran for 10 s as closed by the user.
  return Clock::now() - t0 > timings.handoff;
}

}  // namespace

std::string browserProfile() {
  return platform::joinPath(service::dataDir(), platform::isElevated() ? "ui-admin" : "ui");
}

platform::Error runWindow(const std::string& url, const WindowTimings& timings) {
  const std::string profile = browserProfile();
  // Complete before a browser is started to read it.
  auto address = platform::browserAddress(url, platform::joinPath(profile, "start.html"));
  if (!address.ok()) return address.error;
  if (showAppWindow(address.value(), profile, timings)) return {};
  // A ping already recorded means that a page is open somewhere, so no second one is opened; the
  // watch below follows it either way.
  if (service::lastPing().load() == 0) platform::openDefault(address.value());
  waitHeartbeat(timings);
  return {};
}

bool heartbeatOver(std::int64_t lastPingNs, std::int64_t nowNs, bool pastGrace,
                   const WindowTimings& timings) {
  // Once a ping has come, the grace no longer counts. With the default silence of 90 s, a last
  // ping at 100 s keeps the watch going at 190 s and ends it just after.
  if (lastPingNs == 0) return pastGrace;
  return nowNs - lastPingNs > timings.silence.count();
}

void waitHeartbeat(const WindowTimings& timings) {
  // Measured on the steady clock, so that setting the system time does not stretch or cut the
  // grace.
  Clock::time_point deadline = Clock::now() + timings.grace;
  for (;;) {
    std::this_thread::sleep_for(timings.tick);
    if (heartbeatOver(service::lastPing().load(), unixNowNs(), Clock::now() > deadline, timings)) return;
  }
}

void closeWindow() {
  std::lock_guard lock(windowLock);
  if (windowProcess) windowProcess->terminate();
}

void closeWindowAndExit(const WindowTimings& timings) {
  std::this_thread::sleep_for(timings.exitDelay);
  closeWindow();
  platform::exitProcess(0);
}

}  // namespace program
