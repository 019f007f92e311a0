#include "files/glob.h"

#include <algorithm>

#include "platform/fs.h"
#include "platform/path.h"

namespace files {

namespace {

bool hasWildcard(std::string_view text) { return text.find('*') != std::string_view::npos; }

// Names in one folder (links followed) that match the element, sorted.
void matchIn(const std::string& folder, std::string_view element, std::vector<std::string>& out) {
  auto dir = platform::openDir(folder, platform::Follow::yes);
  if (!dir.ok()) return;
  std::vector<platform::DirEntry> entries;
  if (platform::listDir(dir.value(), entries)) return;
  std::vector<std::string> names;
  for (const auto& entry : entries)
    if (globMatchName(element, entry.name)) names.push_back(entry.name);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) out.push_back(platform::joinPath(folder, name));
}

}  // namespace

bool globMatchName(std::string_view pattern, std::string_view name) {
  // Greedy match with one backtrack point: the latest "*".
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == name[n] && !platform::isSeparator(name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos && !platform::isSeparator(name[resume])) {
      p = star + 1;
      n = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

std::vector<std::string> glob(const std::string& pattern) {
  std::vector<std::string> out;
  if (!hasWildcard(pattern)) {
    if (platform::statPath(pattern, platform::Follow::no).ok()) out.push_back(pattern);
    return out;
  }
  std::string folder = platform::dirName(pattern);
  std::string element = platform::baseName(pattern);
  if (!hasWildcard(folder)) {
    matchIn(folder, element, out);
    return out;
  }
  for (const auto& expanded : glob(folder)) matchIn(expanded, element, out);
  return out;
}

}  // namespace files
