#include "platform/registry.h"

#include "platform/backend.h"
#include "platform/fault.h"
#include "platform/utf8.h"

namespace platform {

std::string regSz(std::span<const std::uint8_t> bytes) { return utf8::fromUtf16le(bytes); }

Error regSetBinary(RegRoot root, std::string_view path, std::string_view name,
                   std::span<const std::uint8_t> data) {
  std::string key = root == RegRoot::localMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER";
  if (!path.empty()) key += "\\" + std::string(path);
  if (auto e = fault::check(fault::Op::regWrite, key)) return e;
  return backend::regSetBinary(root, path, name, data);
}

}  // namespace platform
