#pragma once
// Programs that come with Windows, by their full path: a bare name is looked for in the
// program's own folder first, where anything may have been put next to a download.
#include <string>
#include <string_view>

namespace platform::win {

std::string systemProgram(std::string_view name);   // in the system folder (System32)
std::string windowsProgram(std::string_view name);  // in the Windows folder ("explorer.exe")

}  // namespace platform::win
