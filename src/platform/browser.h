#pragma once
#include <string>

#include "platform/error.h"

namespace platform {

// Full path of the first app-mode browser found, or "".
// Windows: Edge, Chrome, Brave under ProgramFiles(x86), ProgramFiles, LOCALAPPDATA.
// Host: the first of microsoft-edge, google-chrome, chromium, brave-browser on PATH.
std::string findBrowser();

// Opens the URL in the user's default browser; does not wait, ignores failures.
void openDefault(const std::string& url);

// Starts this program again, elevated and without arguments.
// Windows: ShellExecuteW "runas". Host: pkexec, when installed.
Error relaunchAsAdmin();

}  // namespace platform
