/*
 * Works out the data folder's path afresh at each call, so a changed LOCALAPPDATA takes effect.
 */
#include "platform/env.h"

#include "platform/path.h"

namespace platform {

std::string dataFolder() {
  std::string base = getEnv("LOCALAPPDATA");
  if (base.empty()) base = localDataFallback();
  return joinPath(base, "Vantle");
}

}  // namespace platform
