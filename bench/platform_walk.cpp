// Walks or empties a folder with the shared walk, the way the cleaner does: list a folder
// once, enter sub-folders through their parent's handle.
//   platform_walk scan  C:\path   prints the total size of the files
//   platform_walk clean C:\path   removes everything inside the folder
#include <cstdio>
#include <cstring>
#include <string>

#include "files/walk.h"

namespace {

struct Totals {
  long long bytes = 0, files = 0, failures = 0;
};

files::WalkCallbacks counting(bool clean, Totals& t) {
  files::WalkCallbacks c;
  c.file = [clean, &t](const platform::Dir& dir, const std::string&, const std::string& name,
                       const platform::FileInfo& info) {
    if (clean && platform::removeFileAt(dir, name)) {
      ++t.failures;
      return;
    }
    t.bytes += info.size;
    ++t.files;
  };
  if (clean)
    c.folderLeft = [&t](const platform::Dir& parent, const std::string&, const std::string& name,
                        const platform::FileInfo&) {
      if (platform::removeDirAt(parent, name)) ++t.failures;
    };
  c.failure = [&t](const platform::Dir&, const std::string&, const std::string&, const platform::Error&) {
    ++t.failures;
  };
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "scan") != 0 && std::strcmp(argv[1], "clean") != 0)) {
    std::fprintf(stderr, "usage: platform_walk scan|clean <folder>\n");
    return 2;
  }
  Totals t;
  if (platform::Error e = files::walk(argv[2], counting(std::strcmp(argv[1], "clean") == 0, t))) {
    std::fprintf(stderr, "%s: %s\n", argv[2], e.text.c_str());
    return 1;
  }
  std::printf("%lld bytes in %lld files, %lld failures\n", t.bytes, t.files, t.failures);
  return t.failures == 0 ? 0 : 1;
}
