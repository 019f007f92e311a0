#include "platform/explorer.h"

#include "platform/native_path.h"
#include "platform/path.h"
#include "platform/process.h"

namespace platform {

Error showInExplorer(const std::string& path) {
  // Nothing here selects an entry: the folder that holds it is opened.
  return startProcess("xdg-open", {nativePath(dirName(path))}).error;
}

}  // namespace platform
