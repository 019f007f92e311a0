#include "platform/env.h"

#include <cstdlib>

#include "platform/host/data_home.h"
#include "platform/host/drive_map.h"

namespace platform {

std::string getEnv(std::string_view name) {
  const char* raw = std::getenv(std::string(name).c_str());
  if (!raw) return "";
  if (raw[0] == '/') {
    if (auto windows = host::windowsPath(raw)) return *windows;
  }
  return raw;
}

void setEnv(std::string_view name, std::string_view value) {
  std::string n(name);
  if (value.empty()) unsetenv(n.c_str());
  else setenv(n.c_str(), std::string(value).c_str(), 1);
}

std::string localDataFallback() {
  std::string folder = host::dataHome();
  if (folder.empty()) return "";
  return host::windowsPath(folder).value_or("");
}

}  // namespace platform
