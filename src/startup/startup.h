#pragma once
// The startup manager: the programs Windows starts at sign-in from the Run keys and the
// Startup folders, switched on and off through their StartupApproved values the way
// Windows does it. A Run value or a Startup-folder file is never changed or deleted.
#include <string>
#include <vector>

#include "platform/error.h"
#include "service/http.h"
#include "service/json_io.h"

namespace startup {

struct StartupItem {
  std::string ID;  // the location's id, "|", the entry's key
  std::string Name;
  std::string Command;  // with %NAME% references expanded
  std::string Path;     // the file to check and to reveal
  std::string Location;
  bool Enabled = true;
  bool NeedsAdmin = false;
  bool Missing = false;
};

service::Json itemJSON(const StartupItem& item);

// Every item of the five locations, in their order, read afresh.
std::vector<StartupItem> listStartup();
// {"enabled": n, "total": n} for the dashboard.
service::Json startupSummary();

// Writes the StartupApproved value of the item with this id (no check that it exists).
platform::Error setStartup(const std::string& id, bool enabled);

void handleStartupList(service::Response& response, const service::Request& request);
void handleStartupToggle(service::Response& response, const service::Request& request);
void handleStartupReveal(service::Response& response, const service::Request& request);

}  // namespace startup
