#include "service/access.h"

#include <cstdlib>
#include <vector>

#include "platform/env.h"
#include "platform/system.h"

namespace service {

// Never destroyed: request tasks may still read it while the process exits.
std::atomic<std::int64_t>& lastPing() {
  static auto& last = *new std::atomic<std::int64_t>(0);
  return last;
}

std::string randHex(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  // Without the system's random source no token is safe to hand out.
  if (platform::randomBytes(bytes)) std::abort();
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(2 * n);
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 0xF];
  }
  return out;
}

std::string devToken() {
  std::string token = platform::getEnv("VANTLE_DEV_TOKEN");
  return token.empty() ? "vantle-dev" : token;
}

bool tokenEquals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char diff = 0;
  for (std::size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

}  // namespace service
