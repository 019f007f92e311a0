/*
 * Works on the real registry, through the API for deleting and through reg.exe for seeding and
 * reading back. The constructor and the destructor both delete the listed keys, so a test starts
 * without leftovers and leaves none, but they do so only when underWine() holds. seedRegistry and
 * storedBinary do not check that themselves; a test has to ask usable() before it calls them.
 */
#include "support/registry.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "platform/process.h"
#include "platform/text.h"
#include "platform/windows/wide.h"
#include "support/windows/wine.h"

namespace testsupport {
namespace {

std::string rootName(platform::RegRoot root) { return root == platform::RegRoot::localMachine ? "HKLM" : "HKCU"; }

void deleteKeys(const std::vector<std::pair<platform::RegRoot, std::string>>& keys) {
  for (const auto& [root, path] : keys) {
    HKEY hive = root == platform::RegRoot::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    HKEY key = nullptr;
    const std::wstring widePath = platform::win::toWide(path);
    // The 64-bit view is named so that a 32-bit build reaches the same keys. A key that cannot be
    // opened is passed over, which covers one that does not exist yet.
    if (RegOpenKeyExW(hive, widePath.c_str(), 0, KEY_ALL_ACCESS | KEY_WOW64_64KEY, &key) == ERROR_SUCCESS) {
      // Empties the key first, because RegDeleteKeyExW refuses one that still has subkeys.
      RegDeleteTreeW(key, nullptr);
      RegCloseKey(key);
      RegDeleteKeyExW(hive, widePath.c_str(), KEY_WOW64_64KEY, 0);
    }
  }
}

// Wine's reg.exe now and then fails to start or to reach the wineserver under load; a
// seed that fails three times is a real failure.
bool runReg(const std::vector<std::string>& args) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    auto p = platform::startProcess("reg.exe", args);
    if (p.ok() && p.value().wait() == 0) return true;
  }
  return false;
}

}  // namespace

// Holds nothing, but the unique_ptr member needs the complete type where the destructor is
// defined.
struct ScopedRegistry::Backend {};

ScopedRegistry::ScopedRegistry(std::vector<std::pair<platform::RegRoot, std::string>> keys)
    : keys_(std::move(keys)), usable_(underWine()) {
  // The parameter has been moved from by now, so the member is used.
  if (usable_) deleteKeys(keys_);
}

ScopedRegistry::~ScopedRegistry() {
  if (usable_) deleteKeys(keys_);
}

std::string ScopedRegistry::file() const { return ""; }

bool seedRegistry(const std::vector<Seed>& seeds) {
  for (const Seed& s : seeds) {
    std::vector<std::string> args = {"add", rootName(s.root) + "\\" + s.path};
    if (s.name.empty()) args.push_back("/ve");
    else args.insert(args.end(), {"/v", s.name});
    // /f overwrites without asking, which also lets runReg repeat an add that half succeeded. A
    // text value n holding 1 under HKCU\K becomes: add HKCU\K /v n /t REG_SZ /d 1 /f.
    args.insert(args.end(), {"/t", s.type, "/d", s.data, "/f"});
    if (!runReg(args)) {
      ADD_FAILURE() << "reg add " << args[1] << " " << s.name << " failed";
      return false;
    }
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> storedBinary(platform::RegRoot root, const std::string& path,
                                                      const std::string& name) {
  std::string out;
  std::string command = "reg query \"" + rootName(root) + "\\" + path + "\" /v \"" + name + "\" 2>nul";
  if (FILE* p = _popen(command.c_str(), "r")) {
    char buf[1024];
    while (fgets(buf, sizeof buf, p)) out += buf;
    _pclose(p);
  }
  // A missing value prints no type, and a value of another type prints a different one; both end
  // as nothing.
  std::size_t at = out.find("REG_BINARY");
  if (at == std::string::npos) return std::nullopt;
  // Skips the ten characters of REG_BINARY. The digits follow without separators, so 01FF becomes
  // the bytes {1, 255}.
  std::string_view hex = platform::trimSpace(std::string_view(out).substr(at + 10));
  hex = hex.substr(0, hex.find_first_of("\r\n"));
  std::vector<std::uint8_t> bytes;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes.push_back(static_cast<std::uint8_t>(std::stoul(std::string(hex.substr(i, 2)), nullptr, 16)));
  return bytes;
}

}  // namespace testsupport
