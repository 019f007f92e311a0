// Walks or empties a folder through the platform's handle-based calls, the way the
// cleaner does: list a folder once, enter sub-folders through their parent's handle.
//   platform_walk scan  C:\path   prints the total size of the files
//   platform_walk clean C:\path   removes everything inside the folder
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/fs.h"

namespace {

struct Totals {
  long long bytes = 0, files = 0, failures = 0;
};

void walk(const platform::Dir& dir, bool clean, Totals& t) {
  std::vector<platform::DirEntry> entries;
  if (platform::listDir(dir, entries)) ++t.failures;
  for (const auto& e : entries) {
    if (e.info.kind == platform::Kind::folder) {
      auto sub = platform::openDirAt(dir, e.name);
      if (!sub.ok()) {
        ++t.failures;
        continue;
      }
      walk(sub.value, clean, t);
      if (clean && platform::removeDirAt(dir, e.name)) ++t.failures;
    } else if (e.info.kind == platform::Kind::file) {
      if (clean && platform::removeFileAt(dir, e.name)) {
        ++t.failures;
        continue;
      }
      t.bytes += e.info.size;
      ++t.files;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "scan") != 0 && std::strcmp(argv[1], "clean") != 0)) {
    std::fprintf(stderr, "usage: platform_walk scan|clean <folder>\n");
    return 2;
  }
  auto root = platform::openDir(argv[2], platform::Follow::no);
  if (!root.ok()) {
    std::fprintf(stderr, "%s: %s\n", argv[2], root.error.text.c_str());
    return 1;
  }
  Totals t;
  walk(root.value, std::strcmp(argv[1], "clean") == 0, t);
  std::printf("%lld bytes in %lld files, %lld failures\n", t.bytes, t.files, t.failures);
  return t.failures == 0 ? 0 : 1;
}
