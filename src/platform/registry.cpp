#include "platform/registry.h"

#include "platform/utf8.h"

namespace platform {

std::string regSz(std::span<const std::uint8_t> bytes) { return utf8::fromUtf16le(bytes); }

}  // namespace platform
