#pragma once
// The app window and the heartbeat watch that decide when the process ends.
#include <chrono>
#include <cstdint>
#include <string>

#include "platform/error.h"

namespace program {

struct WindowTimings {
  // A browser that ends sooner handed the page to an instance already running.
  std::chrono::nanoseconds handoff = std::chrono::seconds(4);
  std::chrono::nanoseconds tick = std::chrono::seconds(2);
  // The longest quiet spell after a ping, and the wait for a first one.
  std::chrono::nanoseconds silence = std::chrono::seconds(90);
  std::chrono::nanoseconds grace = std::chrono::seconds(120);
  // Lets the answer to an elevated restart reach the interface before the exit.
  std::chrono::nanoseconds exitDelay = std::chrono::milliseconds(400);
};

// The data folder's "ui", or "ui-admin" when elevated: the instances never share one.
std::string browserProfile();

// Shows the URL in the app window, or in the default browser with the heartbeat watch,
// and returns when the process should end. Fails at once, opening nothing, when the
// browser cannot be handed the URL without showing its token to other users.
platform::Error runWindow(const std::string& url, const WindowTimings& timings = {});

// Returns once no ping has arrived for longer than the silence, or none at all within
// the grace from the start of the watch.
void waitHeartbeat(const WindowTimings& timings = {});

// One check of the watch: lastPingNs and nowNs are wall-clock Unix nanoseconds.
bool heartbeatOver(std::int64_t lastPingNs, std::int64_t nowNs, bool pastGrace,
                   const WindowTimings& timings);

// Terminates the window process, if one was started.
void closeWindow();

// After the exit delay, closes the window and ends the process with status 0.
[[noreturn]] void closeWindowAndExit(const WindowTimings& timings = {});

}  // namespace program
