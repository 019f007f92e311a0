#pragma once
// For the backends only: adopting raw handles into their owners.
#include "platform/scoped_handle.h"

namespace platform::backend {

struct Adopt {};
inline constexpr Adopt adopt{};

}  // namespace platform::backend
