#pragma once
// Glob matching: "*" matches any run of characters within one path element, "?" one
// character, and in a path pattern an element "**" any number of elements (none too);
// every other character must be equal (letter case significant: fold both sides first
// for a match that ignores it).
#include <string>
#include <string_view>
#include <vector>

namespace files {

// Whether the name matches the pattern element.
bool globMatchName(std::string_view pattern, std::string_view name);

// A path pattern split into its elements once, for matching many paths.
class PathGlob {
 public:
  explicit PathGlob(std::string_view pattern);

  // Whether the path matches the pattern, or lies below a folder that matches it.
  bool covers(std::string_view path) const;

 private:
  bool coversFrom(std::size_t element, std::string_view rest) const;

  std::string literal_;  // the pattern, when it holds no wildcard
  std::vector<std::string> elements_;
};

// Whether the text holds "*" or "?".
bool hasWildcard(std::string_view text);

// The existing entries that the pattern matches, folder by folder, names in ascending
// byte order. Failures give no matches.
std::vector<std::string> glob(const std::string& pattern);

}  // namespace files
