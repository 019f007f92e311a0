/*
 * Matches names and whole paths against patterns of "*" and "?", and finds the paths on disk that
 * fit one. globMatchName() judges a single path element and is what both PathGlob::covers(), which
 * only compares text, and glob(), which lists folders, rest on. An element "**" spans several
 * folders in PathGlob only; in glob() it works like "*". Case is not folded, so pattern and path
 * must agree in it.
 */
#include "files/glob.h"

#include <algorithm>

#include "platform/fs.h"
#include "platform/path.h"

namespace files {

namespace {

// The length of the UTF-8 character at the start of the text (a stray byte is one).
std::size_t charLength(std::string_view text, std::size_t at) {
  std::size_t n = 1;
  while (at + n < text.size() && (static_cast<unsigned char>(text[at + n]) & 0xC0) == 0x80) ++n;
  return n;
}

// The first element of a path and what follows its separator.
std::string_view firstElement(std::string_view path, std::string_view& rest) {
  std::size_t end = 0;
  while (end < path.size() && !platform::isSeparator(path[end])) ++end;
  // Without a separator end is the path's length, and the cap keeps substr() from throwing.
  // Callers pass one variable as both path and rest, which works because path is a copy.
  rest = path.substr(std::min(end + 1, path.size()));
  return path.substr(0, end);
}

std::string_view skipSeparators(std::string_view path) {
  while (!path.empty() && platform::isSeparator(path.front())) path.remove_prefix(1);
  return path;
}

// Names in one folder (links followed) that match the element, sorted.
void matchIn(const std::string& folder, std::string_view element, std::vector<std::string>& out) {
  auto dir = platform::openDir(folder, platform::Follow::yes);
  // A folder that cannot be opened or listed adds nothing, so glob() goes on with the others.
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

bool hasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

bool globMatchName(std::string_view pattern, std::string_view name) {
  // Greedy match with one backtrack point: the latest "*".
  size_t p = 0, n = 0, star = std::string_view::npos, resume = 0;
  while (n < name.size()) {
    if (platform::isSeparator(name[n])) return false;
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = n;
    } else if (p < pattern.size() && pattern[p] == '?') {
      ++p;
      n += charLength(name, n);
    } else if (p < pattern.size() && pattern[p] == name[n]) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      // The latest "*" takes one more character and the rest of the pattern is tried again. With
      // "*.txt" on "a.b.txt", the first dot matches but "b" is not "t", so the star grows to "a.b"
      // and ".txt" fits. Growing by whole characters keeps a later "?" from starting inside one.
      p = star + 1;
      resume += charLength(name, resume);
      n = resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Pattern left over after the name has ended means no match: "a?" does not match "a".
  return p == pattern.size();
}

PathGlob::PathGlob(std::string_view pattern) {
  if (!hasWildcard(pattern)) {
    // elements_ stays empty here, which is how covers() tells a plain path from a pattern.
    literal_ = std::string(pattern);
    while (!literal_.empty() && platform::isSeparator(literal_.back())) literal_.pop_back();
    return;
  }
  for (std::string_view rest = skipSeparators(pattern); !rest.empty(); rest = skipSeparators(rest))
    elements_.emplace_back(firstElement(rest, rest));
}

bool PathGlob::covers(std::string_view path) const {
  // The prefix must end at a separator or at the path's end: "C:\Temp" covers "C:\Temp\a" but not
  // "C:\Temporary".
  if (elements_.empty())
    return path.starts_with(literal_) &&
           (path.size() == literal_.size() || platform::isSeparator(path[literal_.size()]));
  return coversFrom(0, skipSeparators(path));
}

bool PathGlob::coversFrom(std::size_t element, std::string_view rest) const {
  for (; element < elements_.size(); ++element) {
    if (elements_[element] == "**") {
      // None of the path's elements, or one more and "**" again.
      for (;; rest = skipSeparators(rest)) {
        // For "a\**\c" on "a\b\c", "c" is tried on "b" and fails, "b" is dropped, and "c" then
        // matches. A "**" at the end matches with nothing left too, so "a\**" covers "a" itself.
        if (coversFrom(element + 1, rest)) return true;
        if (rest.empty()) return false;
        firstElement(rest, rest);
      }
    }
    if (rest.empty()) return false;
    if (!globMatchName(elements_[element], firstElement(rest, rest))) return false;
    rest = skipSeparators(rest);
  }
  return true;  // the path, or a folder above it, matched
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
  // Each call expands the pattern less its last element, until the folder part has no wildcard.
  // Results are sorted within each folder, not over the whole list.
  for (const auto& expanded : glob(folder)) matchIn(expanded, element, out);
  return out;
}

}  // namespace files
