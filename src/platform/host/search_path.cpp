/*
 * Tries the PATH entries from left to right and returns the first usable program; an unset PATH
 * acts like an empty one.
 */
#include "platform/host/search_path.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace platform::host {

std::string findOnPath(std::string_view name, bool (*accept)(const std::string& path)) {
  const char* raw = std::getenv("PATH");
  std::string_view dirs = raw ? raw : "";
  while (!dirs.empty()) {
    size_t end = dirs.find(':');
    std::string_view dir = dirs.substr(0, end);
    dirs = end == std::string_view::npos ? std::string_view{} : dirs.substr(end + 1);
    if (dir.empty() || dir[0] != '/') continue;
    std::string candidate(dir);
    if (candidate.back() != '/') candidate.push_back('/');
    candidate += name;
    struct stat st;
    // stat follows symbolic links, so a link to an executable counts. A folder can carry execute
    // permission too, hence the regular-file test.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0 &&
        (!accept || accept(candidate)))
      return candidate;
  }
  return "";
}

}  // namespace platform::host
