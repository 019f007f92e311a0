#pragma once
// A registry of the test's own. Host: the stand-in of a fresh data folder (LOCALAPPDATA
// points into a temporary folder while the object lives). Windows: the listed keys of
// the real registry are deleted before and after, which is only done under Wine, in the
// test prefix; elsewhere usable() is false and the test skips.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/registry.h"

namespace testsupport {

class ScopedRegistry {
 public:
  explicit ScopedRegistry(std::vector<std::pair<platform::RegRoot, std::string>> keys);
  ~ScopedRegistry();
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;

  bool usable() const { return usable_; }
  // Host: the stand-in file's path; Windows: "".
  std::string file() const;

 private:
  struct Backend;
  std::vector<std::pair<platform::RegRoot, std::string>> keys_;
  std::unique_ptr<Backend> backend_;
  bool usable_ = true;
};

}  // namespace testsupport
