/*
 * Judges a path by its text alone: cleans it, measures its depth below the volume, then compares
 * it with folders named by environment variables, read afresh at each call.
 */
#include "cleaner/safe_root.h"

#include <string_view>

#include "files/known_folders.h"
#include "platform/env.h"
#include "platform/path.h"
#include "platform/text.h"

namespace cleaner {

namespace {

std::string_view trimSeparators(std::string_view text) {
  while (!text.empty() && platform::isSeparator(text.front())) text.remove_prefix(1);
  while (!text.empty() && platform::isSeparator(text.back())) text.remove_suffix(1);
  return text;
}

}  // namespace

bool safeRoot(const std::string& path) {
  if (path.empty() || !platform::isAbsPath(path)) return false;
  std::string clean = platform::cleanPath(path);
  std::string_view rest = std::string_view(clean).substr(platform::volumeName(clean).size());
  rest = trimSeparators(rest);
  // C:\Users leaves "Users", with no separator inside, and is refused; C:\Users\Public leaves
  // "Users\Public" and goes on to the comparison below.
  if (rest.empty() || rest.find_first_of("\\/") == std::string_view::npos) return false;
  for (std::string_view name : files::profileAndSystemFolders) {
    std::string value = platform::getEnv(name);
    if (!value.empty() && platform::equalFold(platform::cleanPath(value), clean)) return false;
  }
  return true;
}

}  // namespace cleaner
