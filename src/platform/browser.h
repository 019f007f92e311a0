#pragma once
#include <string>
#include <vector>

#include "platform/error.h"

namespace platform {

// Full path of the first app-mode browser found, or "".
// Windows: Edge, Chrome, Brave under ProgramFiles(x86), ProgramFiles, LOCALAPPDATA.
// Host: the first of microsoft-edge, google-chrome, chromium, brave-browser on PATH.
std::string findBrowser();

// What a browser's command line carries to open `url`, which holds the access token.
// Windows: `url` itself; another account reads a process's command line only with
// rights that own the PC already. Host: every local user reads every command line, so
// `url` goes into the start page `page` instead, written whole at each call, readable
// only by this user in a folder only this user can enter, and the answer is the page's
// file:// address; the page leads the browser on to `url`.
Result<std::string> browserAddress(const std::string& url, const std::string& page);

// Arguments this system's browser needs beyond the app window's own. Windows: none.
// Host: as root, Chromium cannot start its sandbox and shows only a black window, so
// "--no-sandbox", said once on standard error.
std::vector<std::string> browserExtraArgs();

// Opens the URL in the user's default browser; does not wait, ignores failures.
void openDefault(const std::string& url);

// Starts this program again, elevated and without arguments.
// Windows: ShellExecuteW "runas". Host: pkexec, when installed.
Error relaunchAsAdmin();

}  // namespace platform
