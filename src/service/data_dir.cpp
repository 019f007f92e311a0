#include "service/data_dir.h"

#include "platform/env.h"
#include "platform/fs.h"
#include "platform/path.h"

namespace service {

std::string dataDir() {
  std::string base = platform::getEnv("LOCALAPPDATA");
  if (base.empty()) base = platform::localDataFallback();
  std::string dir = platform::joinPath(base, "Vantle");
  (void)platform::makeDirs(dir);  // whoever uses the folder meets the failure
  return dir;
}

}  // namespace service
