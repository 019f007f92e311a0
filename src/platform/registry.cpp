/*
 * Builds a key's full name, turns stored UTF-16LE data into text, and hands binary writes to the
 * backend.
 */
#include "platform/registry.h"

#include "platform/backend.h"
#include "platform/fault.h"
#include "platform/utf8.h"

namespace platform {

std::string regKeyName(RegRoot root, std::string_view path) {
  std::string full = root == RegRoot::localMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  if (!path.empty()) full += "\\" + std::string(path);
  return full;
}

std::string regSz(std::span<const std::uint8_t> bytes) { return utf8::fromUtf16le(bytes); }

Error regSetBinary(RegRoot root, std::string_view path, std::string_view name,
                   std::span<const std::uint8_t> data) {
  // Asked before the backend is called, so an injected failure leaves the registry untouched.
  if (auto e = fault::check(fault::Op::regWrite, regKeyName(root, path))) return e;
  return backend::regSetBinary(root, path, name, data);
}

}  // namespace platform
