/*
 * Turns the command line into one of four outcomes: printed text with a status, a scripted run,
 * dev serving that blocks for good, or the window followed by the end of the process. The last two
 * share a setup whose order matters: state and catalogue come first, then the loopback listener,
 * then a detached thread that serves it while the main thread waits.
 */
#include "program/start.h"

#include <chrono>
#include <thread>

#include "service/access.h"
#include "service/server.h"
#include "service/state.h"
#include "program/flags.h"
#include "program/routes.h"
#include "program/scripted.h"
#include "program/window.h"
#include "cleaner/cleaner.h"
#include "cleaner/handlers.h"
#include "platform/system.h"

namespace program {

namespace {

[[noreturn]] void fatal(const std::string& message) {
  platform::msgBox("Vantle", message);
  platform::exitProcess(1);
}

// Keeps the main thread from returning while the detached thread serves; the long sleep merely
// avoids a busy loop.
[[noreturn]] void blockForever() {
  for (;;) std::this_thread::sleep_for(std::chrono::hours(24));
}

}  // namespace

int vantleMain(const std::vector<std::string>& args) {
  FlagParse parsed = parseFlags(args);
  if (parsed.exit) {
    platform::attachConsole();
    if (parsed.status == 0) platform::writeStdout(parsed.text);
    else platform::writeStderr(parsed.text);
    return parsed.status;
  }
  const Flags& flags = parsed.flags;

  platform::setErrorMode();
  if (scripted(flags)) {
    platform::attachConsole();
    return runScripted(flags);
  }
  platform::raiseDescriptorLimit();
  service::loadState();
  // Never destroyed: jobs may still read it while the process exits.
  const auto* catalogue = new cleaner::Catalogue(cleaner::buildCatalogue());
  cleaner::reportKeepProblems(*catalogue);

  // Outside dev mode 16 random bytes give 32 hex digits, new on each start. The routes, the server
  // and the URL must all carry this same token.
  const std::string token = flags.dev ? service::devToken() : service::randHex(16);
  auto listener = service::listenLoopback(flags.port);
  if (!listener.ok()) fatal("Vantle could not start its local service: " + listener.error.text);
  // Taken before the listener is moved into the serving thread, since the URL below still needs
  // it.
  const std::string address = listener.value().address();
  std::thread(service::serve, std::move(listener.value()), routes({token, address, catalogue}), token).detach();

  std::string url = "http://" + address + "/?t=" + token;
  if (flags.dev) {
    platform::writeStdout("Vantle dev server: " + url + "\n");
    blockForever();
  }
  if (auto e = runWindow(url)) fatal("Vantle could not open its window: " + e.text);
  cleaner::endPreview();
  // Jobs still running are abandoned; returning from main would run static
  // destructors under their feet.
  platform::exitProcess(0);
}

}  // namespace program
