#pragma once
// A fixture machine for the cleaner: every well-known folder variable points into one
// temporary folder and the catalogue is built from it. What goes through the handlers
// starts from an empty saved state too.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "service/state.h"
#include "cleaner/targets.h"
#include "platform/path.h"
#include "support/fixture.h"

namespace cleaner::test {

using namespace std::chrono_literals;

// The saved state empty from construction to destruction.
struct EmptyState {
  EmptyState() { service::savedState().replace({}); }
  ~EmptyState() { service::savedState().replace({}); }
  EmptyState(const EmptyState&) = delete;
  EmptyState& operator=(const EmptyState&) = delete;
};

class Profile {
 public:
  Profile() { testsupport::makeDir(temp()); }

  std::string sub(std::string_view relative) const { return root.sub(relative); }
  std::string local(std::string_view relative) const { return platform::joinPath(sub("Local"), relative); }
  std::string roaming(std::string_view relative) const { return platform::joinPath(sub("Roaming"), relative); }
  std::string temp(std::string_view relative = {}) const { return platform::joinPath(sub("Temp"), relative); }
  std::string windows(std::string_view relative) const { return platform::joinPath(sub("Windows"), relative); }

  void build() { catalogue = buildCatalogue(); }
  const Target* find(const std::string& id) const { return catalogue.find(id); }

  testsupport::TempDir root;
  Catalogue catalogue;  // made by build()

 private:
  testsupport::ScopedEnv localVar{"LOCALAPPDATA", root.sub("Local")};
  testsupport::ScopedEnv roamingVar{"APPDATA", root.sub("Roaming")};
  testsupport::ScopedEnv tempVar{"TEMP", root.sub("Temp")};
  testsupport::ScopedEnv tmpVar{"TMP", ""};
  testsupport::ScopedEnv systemRootVar{"SystemRoot", root.sub("Windows")};
  testsupport::ScopedEnv windirVar{"windir", ""};
  testsupport::ScopedEnv programDataVar{"ProgramData", root.sub("ProgramData")};
  testsupport::ScopedEnv userProfileVar{"USERPROFILE", root.sub("User")};
};

// Writes a file of `size` bytes dated `age` ago.
inline bool oldFile(const std::string& path, std::int64_t size, std::chrono::milliseconds age) {
  return testsupport::writeSizedFile(path, size) && testsupport::setAge(path, age);
}

inline std::vector<std::string> ids(const std::vector<Target>& targets) {
  std::vector<std::string> out;
  for (const auto& t : targets) out.push_back(t.ID);
  return out;
}

}  // namespace cleaner::test
