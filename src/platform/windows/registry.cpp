/*
 * Reads and writes registry values under the machine or user root, in the 64-bit view even from a
 * 32-bit process. The two readers open their key through regOpen and answer trouble with an empty
 * or shorter result, while regOpen and regSetBinary report it as an Error built by regError.
 * Opened keys are held by a RegKey, which closes them on return.
 */
#include "platform/registry.h"

#include <windows.h>

#include "platform/backend.h"
#include "platform/windows/error.h"
#include "platform/windows/wide.h"

namespace platform {

void RegKeyTraits::close(Value key) { RegCloseKey(reinterpret_cast<HKEY>(key)); }

namespace {

HKEY rootKey(RegRoot root) { return root == RegRoot::localMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER; }

HKEY hkey(const RegKey& key) { return reinterpret_cast<HKEY>(key.get()); }

RegKey own(HKEY h) { return RegKey(backend::adopt, reinterpret_cast<std::intptr_t>(h)); }

// Errc::denied is kept for ERROR_ACCESS_DENIED alone: that is the code callers act on.
Error regError(LSTATUS code) {
  Error e = win::win32Error(static_cast<std::uint32_t>(code));
  if (e.code == Errc::denied && code != ERROR_ACCESS_DENIED) e.code = Errc::other;
  return e;
}

}  // namespace

Result<RegKey> regOpen(RegRoot root, std::string_view path, RegAccess access) {
  auto widePath = win::u16(path);
  if (!widePath) return fail<RegKey>(regError(ERROR_INVALID_PARAMETER));
  HKEY h = nullptr;
  LSTATUS r = RegOpenKeyExW(rootKey(root), widePath->c_str(), 0,
                            static_cast<REGSAM>(access) | KEY_WOW64_64KEY, &h);
  if (r != ERROR_SUCCESS) return fail<RegKey>(regError(r));
  return {own(h), {}};
}

std::string regString(RegRoot root, std::string_view path, std::string_view name) {
  auto key = regOpen(root, path, RegAccess::read);
  auto wideName = win::u16(name);
  if (!key.ok() || !wideName) return "";
  // The buffer does not grow: a value longer than regStringBytes fails the query and reads as "",
  // just like a missing one.
  std::vector<std::uint8_t> buf(regStringBytes, 0);
  DWORD size = static_cast<DWORD>(buf.size());
  DWORD type = 0;
  if (RegQueryValueExW(hkey(key.value()), wideName->c_str(), nullptr, &type, buf.data(), &size) != ERROR_SUCCESS)
    return "";
  return regSz(std::span(buf).first(size));
}

std::vector<regVal> regValues(RegRoot root, std::string_view path) {
  std::vector<regVal> out;
  auto key = regOpen(root, path, RegAccess::read);
  if (!key.ok()) return out;
  std::vector<wchar_t> name(regNameUnits);
  std::vector<std::uint8_t> data(regDataBytes);
  // Failed entries are skipped rather than ending the loop, so this bound is what stops it if the
  // end is never reported.
  for (DWORD i = 0; i < regMaxIndexes; ++i) {
    // The call overwrites both lengths, so they are set back to full capacity each round.
    // Otherwise, after a 4-byte value, an 8-byte one would no longer fit and would be left out.
    DWORD nameLen = static_cast<DWORD>(name.size());
    DWORD dataLen = static_cast<DWORD>(data.size());
    DWORD type = 0;
    LSTATUS r = RegEnumValueW(hkey(key.value()), i, name.data(), &nameLen, nullptr, &type, data.data(), &dataLen);
    if (r == ERROR_NO_MORE_ITEMS) break;
    if (r != ERROR_SUCCESS) continue;  // too long for the buffers: this one is left out
    std::wstring_view wideName(name.data(), nameLen);
    // Cuts the name at an embedded NUL; without one, find gives npos and the whole name stays.
    wideName = wideName.substr(0, wideName.find(L'\0'));
    out.push_back({win::toUtf8(wideName), type, {data.begin(), data.begin() + dataLen}});
  }
  return out;
}

Error backend::regSetBinary(RegRoot root, std::string_view path, std::string_view name,
                            std::span<const std::uint8_t> data) {
  auto widePath = win::u16(path);
  auto wideName = win::u16(name);
  // Checked before the key is created, so a refused argument leaves the registry untouched.
  if (!widePath || !wideName || data.empty()) return regError(ERROR_INVALID_PARAMETER);
  HKEY h = nullptr;
  // Opens the key if it exists, otherwise creates it.
  LSTATUS r = RegCreateKeyExW(rootKey(root), widePath->c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_WRITE | KEY_WOW64_64KEY, nullptr, &h, nullptr);
  if (r != ERROR_SUCCESS) return regError(r);
  RegKey key = own(h);
  r = RegSetValueExW(h, wideName->c_str(), 0, REG_BINARY, data.data(), static_cast<DWORD>(data.size()));
  return regError(r);
}

}  // namespace platform
