#pragma once
#include <string>

namespace cleaner {

// Whether a folder path may be walked and emptied: absolute, at least two levels below
// its volume, and none of the well-known system or profile folders themselves.
bool safeRoot(const std::string& path);

}  // namespace cleaner
