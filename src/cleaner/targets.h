#pragma once
// The cleanup catalogue: the fixed, ordered list of targets the cleaner works on.
#include <chrono>
#include <string>
#include <vector>

#include "service/http.h"
#include "service/json_io.h"
#include "files/env_join.h"

namespace cleaner {

struct Target {
  std::string ID;
  std::string Group;  // "windows", "browsers" or "apps"
  std::string Name;
  std::string Desc;
  std::string Icon;
  bool Default = false;
  bool Admin = false;
  std::string Warn;   // left out of the JSON when empty
  std::string Kind;   // "dirs", "files" or "recycle"
  files::PathsFn Paths;      // empty for "recycle"
  std::chrono::milliseconds MinAge{0};
  bool TempAge = false;  // the OldTempOnly preference applies

  // Whether the target has something on this machine, at the moment of the call.
  bool available() const;
};

// Members in declaration order, "warn" only when not empty; the engine's fields are
// not written.
service::OrderedJson targetJSON(const Target& target);

// Filled once during start-up by buildTargets, read-only afterwards.
std::vector<Target>& catalogue();
void buildTargets();
// Exact, case-sensitive id match; nullptr when absent.
const Target* findTarget(const std::string& id);

void handleTargets(service::Response& response, const service::Request& request);

}  // namespace cleaner
