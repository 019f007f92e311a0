#pragma once
// For the neutral front: the check that a name given to a call relative to an open folder
// names one entry of it ("", ".", ".." or a "/" in it could reach outside the folder).
#include <string>

#include "platform/error.h"

namespace platform {

Error checkEntryName(const std::string& name);

}  // namespace platform
