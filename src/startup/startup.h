#pragma once
// The startup manager: the programs Windows starts at sign-in from the Run keys and the
// Startup folders, switched on and off through their StartupApproved values the way
// Windows does it. A Run value or a Startup-folder file is never changed or deleted.
// This is its door for the program and the other subsystems; its routes are behind the
// other door, startup/handlers.h.
#include <cstdint>
#include <string>
#include <vector>

#include "json/json.h"
#include "platform/error.h"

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

void to_json(json::Json& j, const StartupItem& item);

// Every item of the five locations, in their order, read afresh.
std::vector<StartupItem> listStartup();

// For the dashboard.
struct StartupSummary {
  std::int64_t Enabled = 0;
  std::int64_t Total = 0;
};
void to_json(json::Json& j, const StartupSummary& summary);
StartupSummary startupSummary();

// Writes the StartupApproved value of the item with this id (no check that it exists).
platform::Error setStartup(const std::string& id, bool enabled);

}  // namespace startup
