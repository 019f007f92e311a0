/*
 * Settles a pool's thread count from the request, the environment or the processor count.
 */
#include "files/pool.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "platform/env.h"
#include "platform/sys_info.h"

namespace files {

unsigned poolSize(unsigned asked, std::string_view setting) {
  constexpr unsigned most = 64;
  if (asked == 0) {
    const std::string value = platform::getEnv(setting);
    // Text without a leading number leaves asked at 0.
    std::from_chars(value.data(), value.data() + value.size(), asked);
  }
  if (asked == 0) asked = platform::usableCpus();
  return std::clamp(asked, 1u, most);
}

}  // namespace files
