#include "service/data_dir.h"

#include "platform/env.h"
#include "platform/fs.h"

namespace service {

std::string dataDir() {
  std::string dir = platform::dataFolder();
  (void)platform::makePrivateDir(dir);  // whoever uses the folder meets the failure
  return dir;
}

}  // namespace service
