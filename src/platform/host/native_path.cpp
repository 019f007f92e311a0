/*
 * Maps a path to its host path, or returns it unchanged when the mapping fails.
 */
#include "platform/native_path.h"

#include "platform/host/drive_map.h"

namespace platform {

std::string nativePath(const std::string& path) {
  auto mapped = host::hostPath(path);
  return mapped.ok() ? mapped.value() : path;
}

}  // namespace platform
