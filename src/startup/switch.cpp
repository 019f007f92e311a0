/*
 * Switches an item by splitting its id into location and entry name, finding the location in the
 * table and writing the approval value there.
 */
#include "startup/startup.h"

#include "platform/clock.h"
#include "startup/locations.h"

namespace startup {
namespace {

const char* const needsAdmin = "This one needs admin. Restart Vantle as administrator in Settings.";
const char* const busy = "Another Vantle is switching a startup app. Try again in a moment.";

}  // namespace

platform::Error setStartup(const std::string& id, bool enabled) {
  // Only the first bar separates: "hkcu|A|B" means location "hkcu" and name "A|B".
  const std::size_t bar = id.find('|');
  if (bar == std::string::npos) return platform::makeError(platform::Errc::other, "bad id");
  const std::string locId = id.substr(0, bar), name = id.substr(bar + 1);
  for (const startupLoc& loc : startupLocs()) {
    if (loc.id != locId) continue;
    platform::Error e = platform::regSetBinary(loc.apRoot, loc.apPath, name, approvalBytes(enabled, unixNowNs()));
    // Only the text is replaced, since the toggle route sends it to the user; the code stays for
    // callers that test it.
    if (e.code == platform::Errc::denied) e.text = needsAdmin;
    if (e.code == platform::Errc::busy) e.text = busy;
    return e;
  }
  return platform::makeError(platform::Errc::other, "unknown location");
}

}  // namespace startup
