#include "support/registry.h"

#include "platform/path.h"
#include "support/fixture.h"

namespace testsupport {

struct ScopedRegistry::Backend {
  TempDir dir;
  ScopedEnv localAppData{"LOCALAPPDATA", dir.path()};
};

ScopedRegistry::ScopedRegistry(std::vector<std::pair<platform::RegRoot, std::string>> keys)
    : keys_(std::move(keys)), backend_(std::make_unique<Backend>()) {}

ScopedRegistry::~ScopedRegistry() = default;

std::string ScopedRegistry::file() const { return platform::joinPath(backend_->dir.path(), "Vantle", "registry.reg"); }

}  // namespace testsupport
