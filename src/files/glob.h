#pragma once
// Glob matching with "*" as the only wildcard: "*" matches any run of characters within
// one path element, every other character must be equal (letter case significant).
#include <string>
#include <string_view>
#include <vector>

namespace files {

// Whether the name matches the pattern element.
bool globMatchName(std::string_view pattern, std::string_view name);

// The existing entries that the pattern matches, folder by folder, names in ascending
// byte order. Failures give no matches.
std::vector<std::string> glob(const std::string& pattern);

}  // namespace files
