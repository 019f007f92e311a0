#pragma once
#include <string>
#include <string_view>

namespace platform::host {

// The host path of the first executable regular file `name` in the folders of PATH
// that `accept` (when given) takes, or "". Relative PATH entries (including empty ones,
// the current folder) are skipped: an elevated process must not run what happens to lie
// in its working folder.
std::string findOnPath(std::string_view name, bool (*accept)(const std::string& path) = nullptr);

}  // namespace platform::host
