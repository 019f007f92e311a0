#pragma once
// A registry of the test's own. Host: the stand-in of a fresh data folder (LOCALAPPDATA
// points into a temporary folder while the object lives). Windows: the listed keys of
// the real registry are deleted before and after, which is only done under Wine, in the
// test prefix; elsewhere usable() is false and the test skips.
#include <cstdint>
#include <memory>
#include <optional>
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

// One value to seed, typed as reg.exe names the types: "REG_SZ", "REG_EXPAND_SZ" (data
// as text), "REG_BINARY" (data in hexadecimal digits), "REG_DWORD" (data in decimal).
// An empty name is the key's default value.
struct Seed {
  platform::RegRoot root;
  std::string path;
  std::string name;
  std::string type;
  std::string data;
};

// Host: writes a stand-in file holding exactly these values. Windows: reg add, one by one.
bool seedRegistry(const std::vector<Seed>& seeds);

// The stored data of a binary value, read back the way a person would check it (host:
// the stand-in; Windows: reg query); nothing when it is missing.
std::optional<std::vector<std::uint8_t>> storedBinary(platform::RegRoot root, const std::string& path,
                                                      const std::string& name);

}  // namespace testsupport
