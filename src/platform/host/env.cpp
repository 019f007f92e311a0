/*
 * Lets callers use environment variables in the Windows way: names are found in any letter case,
 * and a value that is a host path comes back in its Windows form. findEnv tells an unset variable
 * from an empty one, which getEnv does not. setEnv stores its value unconverted under the exact
 * name given.
 */
#include "platform/env.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/text.h"

#include "platform/host/data_home.h"
#include "platform/host/drive_map.h"

namespace platform {

namespace {

// The raw value: the variable of exactly this name, else the first whose name differs
// only in letter case.
const char* rawValue(std::string_view name) {
  // Neither an empty name nor one with '=' can name a variable.
  if (name.empty() || name.find('=') != std::string_view::npos) return nullptr;
  if (const char* exact = std::getenv(std::string(name).c_str())) return exact;
  for (char** entry = environ; *entry; ++entry) {
    std::string_view item(*entry);
    std::size_t eq = item.find('=');
    if (eq != std::string_view::npos && equalFold(item.substr(0, eq), name)) return *entry + eq + 1;
  }
  return nullptr;
}

}  // namespace

std::optional<std::string> findEnv(std::string_view name) {
  const char* raw = rawValue(name);
  if (!raw) return std::nullopt;
  // A path that no drive covers falls through and is returned unchanged.
  if (raw[0] == '/') {
    if (auto windows = host::windowsPath(raw)) return *windows;
  }
  return raw;
}

std::string getEnv(std::string_view name) { return findEnv(name).value_or(""); }

void setEnv(std::string_view name, std::string_view value) {
  std::string n(name);
  // An empty value removes the variable instead of storing an empty one.
  if (value.empty()) unsetenv(n.c_str());
  else setenv(n.c_str(), std::string(value).c_str(), 1);
}

std::string localDataFallback() {
  std::string folder = host::dataHome();
  if (folder.empty()) return "";
  return host::windowsPath(folder).value_or("");
}

}  // namespace platform
