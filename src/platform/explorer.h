#pragma once
#include <string>

#include "platform/error.h"

namespace platform {

// Opens a window on the folder that holds `path`, with that entry selected, and does not
// wait for it. Windows: Explorer from the Windows folder. Host: xdg-open on the folder.
// Gives the failure to start the program, if any.
Error showInExplorer(const std::string& path);

}  // namespace platform
