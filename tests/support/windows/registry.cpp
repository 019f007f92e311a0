#include "support/registry.h"

#include <windows.h>

#include "platform/windows/wide.h"
#include "support/windows/wine.h"

namespace testsupport {
namespace {

void deleteKeys(const std::vector<std::pair<platform::RegRoot, std::string>>& keys) {
  for (const auto& [root, path] : keys) {
    HKEY hive = root == platform::RegRoot::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY key = nullptr;
    if (RegOpenKeyExW(hive, platform::win::toWide(path).c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) ==
        ERROR_SUCCESS) {
      RegDeleteTreeW(key, nullptr);
      RegCloseKey(key);
      RegDeleteKeyExW(hive, platform::win::toWide(path).c_str(), KEY_WOW64_64KEY, 0);
    }
  }
}

}  // namespace

struct ScopedRegistry::Backend {};

ScopedRegistry::ScopedRegistry(std::vector<std::pair<platform::RegRoot, std::string>> keys)
    : keys_(std::move(keys)), usable_(underWine()) {
  if (usable_) deleteKeys(keys_);
}

ScopedRegistry::~ScopedRegistry() {
  if (usable_) deleteKeys(keys_);
}

std::string ScopedRegistry::file() const { return ""; }

}  // namespace testsupport
