#pragma once
#include "platform/error.h"

namespace platform::host {

// The failure for an errno value, with the system's text for it.
Error errnoError(int err);

// The failure for the current errno.
Error lastError();

}  // namespace platform::host
